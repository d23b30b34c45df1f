# Installing and packaging: `cmake --install` puts the programs, their manual
# pages, menu entries, icons, AppStream files and documents under the prefix;
# `cpack -G DEB` (tools/package.sh) makes the Debian package of the same.
# Everything an installed program needs is compiled in or installed: nothing
# is read from the source or build tree at run time.
if(EMSCRIPTEN)
  # The web build installs nothing and has no package: it is served as pages.
  return()
endif()
include(GNUInstallDirs)

# The release. The programs' --version says the same (a test checks it).
set(CGA_VERSION 1.0)
set(CGA_RELEASE_DATE 2026-12-31)
set(CGA_MAINTAINER_NAME "Seed 063448cd maintainers")
set(CGA_MAINTAINER_EMAIL "maintainers@users.noreply.c-seed-063448cd.example")
# AppStream and the desktop want reverse-domain names. The project has no
# domain of its own yet; .example is the name reserved for one that stands in.
set(CGA_APP_ID_PREFIX example.cga_programs)

set(cga_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/cga-programs)
set(cga_out ${CMAKE_BINARY_DIR}/packaging)
set(cga_packaging ${PROJECT_SOURCE_DIR}/packaging)
# Where the programs run at build time look for settings: nowhere that has any.
set(cga_config_home -DCONFIG_HOME=${cga_out}/no-settings)
find_program(CGA_GZIP gzip REQUIRED)

# The screen each program's icon is made of: its key script in docs/ and
# the machine time at which the screen is taken (as docs/pictures.sh).
set(cga_icon_tumbrix docs/tumbrix-play.keys 15.26)
set(cga_icon_glyphex docs/glyphex.keys 10)
set(cga_icon_hushlok docs/hushlok.keys 30)
set(cga_icon_plont docs/plont.keys 10)
set(cga_icon_grommelwick docs/grommelwick.keys 20)
set(cga_icon_murvane "" 159.39)
set(cga_icon_palavis "" 2.5)
set(cga_icon_sizes 48 128 256)

add_executable(iconscale ${PROJECT_SOURCE_DIR}/tools/iconscale.cpp)
target_link_libraries(iconscale PRIVATE PNG::PNG cga_output)
set_target_properties(iconscale PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

# Everything that is installed and made at build time.
add_custom_target(cga_installable ALL)

# gzip -9n: no name or time in the header, so the same page makes the same file.
function(cga_gzip source)
  add_custom_command(OUTPUT ${source}.gz
    COMMAND ${CGA_GZIP} -9nkf ${source}
    DEPENDS ${source} VERBATIM)
endfunction()

set(cga_installed_programs)
foreach(program tumbrix glyphex hushlok plont grommelwick murvane palavis)
  if(NOT TARGET ${program})
    continue()
  endif()
  list(APPEND cga_installed_programs ${program})
  add_dependencies(cga_installable ${program})
  string(SUBSTRING ${program} 0 1 first)
  string(SUBSTRING ${program} 1 -1 rest)
  string(TOUPPER ${first} first)
  set(app_id ${CGA_APP_ID_PREFIX}.${first}${rest})

  # The manual page: the program's own part from packaging/man, the options,
  # exit statuses, host keys and key-script language from the program itself.
  set(page ${cga_out}/man/${program}.6)
  configure_file(${cga_packaging}/man/${program}.6.in ${page}.in @ONLY)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> "-DARGS=--manual-page|${page}.in"
            -DSTDOUT=${page} ${cga_config_home} -P ${PROJECT_SOURCE_DIR}/cmake/run_program.cmake
    DEPENDS ${program} ${page}.in ${PROJECT_SOURCE_DIR}/cmake/run_program.cmake
    COMMENT "The manual page of ${program}" VERBATIM)
  cga_gzip(${page})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

  # The icon: the program's own screen, taken headless, at each size.
  list(GET cga_icon_${program} 0 keys)
  list(GET cga_icon_${program} 1 seconds)
  set(frame ${cga_out}/icons/${program}-frame.png)
  set(run_args "--frontend|headless|--run-for|${seconds}|--screenshot|${frame}")
  set(run_depends ${program})
  if(keys)
    string(APPEND run_args "|--keys|${PROJECT_SOURCE_DIR}/${keys}")
    list(APPEND run_depends ${PROJECT_SOURCE_DIR}/${keys})
  endif()
  # In a folder of its own: PLONT writes PLONT.DAT where it runs.
  file(MAKE_DIRECTORY ${cga_out}/icons/run-${program})
  add_custom_command(OUTPUT ${frame}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> "-DARGS=${run_args}" "-DSTATUSES=0|3"
            -DSTDOUT=${cga_out}/icons/run-${program}/screen.txt ${cga_config_home} -P ${PROJECT_SOURCE_DIR}/cmake/run_program.cmake
    WORKING_DIRECTORY ${cga_out}/icons/run-${program}
    DEPENDS ${run_depends} ${PROJECT_SOURCE_DIR}/cmake/run_program.cmake
    COMMENT "The screen of ${program} for its icon" VERBATIM)
  set(icons)
  foreach(size ${cga_icon_sizes})
    set(icon ${cga_out}/icons/${size}x${size}/${app_id}.png)
    file(MAKE_DIRECTORY ${cga_out}/icons/${size}x${size})
    add_custom_command(OUTPUT ${icon}
      COMMAND iconscale ${frame} ${icon} ${size}
      DEPENDS iconscale ${frame} VERBATIM)
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    list(APPEND icons ${icon})
  endforeach()

  # The menu entry and the AppStream description.
  configure_file(${cga_packaging}/desktop/${program}.desktop.in ${cga_out}/desktop/${app_id}.desktop @ONLY)
  configure_file(${cga_packaging}/metainfo/${program}.metainfo.xml.in ${cga_out}/metainfo/${app_id}.metainfo.xml @ONLY)
  install(FILES ${cga_out}/desktop/${app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${cga_out}/metainfo/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  add_custom_target(${program}_installable DEPENDS ${page}.gz ${icons})
  add_dependencies(cga_installable ${program}_installable)
endforeach()
install(TARGETS ${cga_installed_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The front-ends that are shared modules, opened only when chosen, go where
# the programs look for them: <bin>/../lib/cga-programs (a private folder,
# not the multiarch library one: no other program links them). They are
# the module targets named so, and any library target built into
# lib/cga-programs of the build tree, whatever its name.
function(cga_find_modules dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  set(found)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "MODULE_LIBRARY" OR type STREQUAL "SHARED_LIBRARY")
      get_target_property(where ${target} LIBRARY_OUTPUT_DIRECTORY)
      if(target MATCHES "^cga_(window|terminal)(_module)?$" OR where MATCHES "lib/cga-programs/?$")
        list(APPEND found ${target})
      endif()
    endif()
  endforeach()
  foreach(subdir ${subdirs})
    cga_find_modules(${subdir} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
cga_find_modules(${PROJECT_SOURCE_DIR} CGA_FRONTEND_MODULES)
foreach(module ${CGA_FRONTEND_MODULES})
  install(TARGETS ${module} LIBRARY DESTINATION lib/cga-programs)
  add_dependencies(cga_installable ${module})
endforeach()

# The documents, the copyright and the changelog.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/debian/copyright DESTINATION ${cga_doc_dir})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${cga_doc_dir}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "*.gif" PATTERN "*.keys")
configure_file(${cga_packaging}/changelog ${cga_out}/changelog @ONLY)
cga_gzip(${cga_out}/changelog)
add_custom_target(cga_changelog DEPENDS ${cga_out}/changelog.gz)
add_dependencies(cga_installable cga_changelog)
install(FILES ${cga_out}/changelog.gz DESTINATION ${cga_doc_dir})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cga-programs)
set(CPACK_PACKAGE_VERSION ${CGA_VERSION})
set(CPACK_PACKAGE_CONTACT "${CGA_MAINTAINER_NAME} <${CGA_MAINTAINER_EMAIL}>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "seven programs for an emulated PC with a colour graphics adapter")
# CPack puts the summary first and indents the rest; an empty line is a paragraph break.
set(CPACK_PACKAGE_DESCRIPTION "TUMBRIX, a ball-drop game, and six demonstrations of the display, the
keyboard and the screen memory of a 1981 PC: GLYPHEX (character codes),
HUSHLOK (the keyboard lock), PLONT (screen save and reload), GROMMELWICK
(magnified letters), MURVANE (the 100-row text mode) and PALAVIS (colour
pairs).

They run on an emulated machine (video memory, CRT controller, keyboard
buffer, speaker) in a desktop window, in a text terminal, or headless with
key scripts, screenshots and dumps for tests.")
# Not games: six of the seven are demonstrations, and all go to bin.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
