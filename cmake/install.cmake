# SPDX-License-Identifier: GPL-2.0-or-later
# Installing: `cmake --install` puts the programs, their manual pages, menu
# entries, icons, AppStream files and documents under the prefix; the Debian
# packages (debian/, built by tools/package.sh) are made of that install.
# Everything an installed program needs is compiled in or installed: nothing
# is read from the source or build tree at run time.
if(EMSCRIPTEN)
  # The web build installs nothing and has no package: it is served as pages.
  return()
endif()
include(GNUInstallDirs)

# The release. The programs' --version and debian/changelog say the same
# (the install test checks it).
set(CGA_VERSION 1.0)
set(CGA_RELEASE_DATE 2026-12-31)
set(CGA_MAINTAINER_NAME "Seed 063448cd maintainers")
set(CGA_MAINTAINER_EMAIL "maintainers@users.noreply.c-seed-063448cd.example")
# AppStream and the desktop want reverse-domain names. The project has no
# domain of its own yet; .example is the name reserved for one that stands in.
set(CGA_APP_ID_PREFIX example.cga_programs)

set(cga_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/cga-programs)
# Where the manual pages send the reader for the documents (in roff).
string(REPLACE "-" "\\-" CGA_INSTALLED_DOCS "${CMAKE_INSTALL_PREFIX}/${cga_doc_dir}/docs")
set(cga_out ${CMAKE_BINARY_DIR}/packaging)
set(cga_packaging ${PROJECT_SOURCE_DIR}/packaging)
# Where placement is decided (packaging/README.md says why): the game with
# the games, its manual in section 6 and its menu entry under Game; the six
# demonstrations with the user commands, in section 1 and under Education.
# runner/manual.cpp names the same section in --help.
set(cga_games tumbrix)
# The modules' installed folder, which a program copied elsewhere falls back
# on (modules/program_module.h); the video recorder is packaged apart.
set(cga_module_dir lib/cga-programs)
target_compile_definitions(cga_modules PRIVATE
  CGA_INSTALLED_MODULES="${CMAKE_INSTALL_PREFIX}/${cga_module_dir}")
set(CGA_VIDEO_PACKAGE cga-programs-video)
target_compile_definitions(cga_recording PRIVATE CGA_VIDEO_PACKAGE="${CGA_VIDEO_PACKAGE}")

# Where the programs run at build time look for settings: nowhere that has any.
set(cga_config_home -DCONFIG_HOME=${cga_out}/no-settings)
find_program(CGA_GZIP gzip REQUIRED)
find_program(CGA_SED sed REQUIRED)

# The screen each program's icon is made of: its key script in docs/ and
# the machine time at which the screen is taken (TUMBRIX's ball just above
# the buckets); then, for the 48-pixel icon and for the larger ones, the
# crop of its most telling part, X Y W H in frame pixels (704 x 240, the
# text area from (32, 20); a character 8 or, in 40 columns, 16 wide and 8
# high), scaled by whole pixels (tools/iconscale.cpp).
set(cga_icon_tumbrix docs/tumbrix-play.keys 15.8)
set(cga_icon_tumbrix_48 336 172 96 48)         # the ball, a bonus bucket, ?? and 25
set(cga_icon_tumbrix_large 288 92 256 128)     # the ball among the pegs, the buckets
set(cga_icon_glyphex docs/glyphex.keys 10)
set(cga_icon_glyphex_48 312 180 48 24)         # = "Ω"
set(cga_icon_glyphex_large 224 148 128 64)     # the prompt, CHR$( 234 ) = "Ω"
set(cga_icon_hushlok docs/hushlok.keys 30)
set(cga_icon_hushlok_48 104 100 48 24)         # the typed line and the cursor
set(cga_icon_hushlok_large 32 68 128 64)       # held keys, It works again
set(cga_icon_plont docs/plont.keys 10)
set(cga_icon_plont_48 150 20 432 192)          # the whole face
set(cga_icon_plont_large 297 36 256 128)       # eyes and smile
set(cga_icon_grommelwick docs/grommelwick.keys 20)
set(cga_icon_grommelwick_48 34 30 96 48)       # the magnified Gr
set(cga_icon_grommelwick_large 34 12 256 128)  # the word small, and magnified
set(cga_icon_murvane "" 159.39)
set(cga_icon_murvane_48 140 124 192 96)        # the rings of shades
set(cga_icon_murvane_large 224 92 256 128)
set(cga_icon_palavis "" 2.5)
set(cga_icon_palavis_48 88 0 528 240)          # both circles and what they share
set(cga_icon_palavis_large 224 56 256 128)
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

  if(program IN_LIST cga_games)
    set(section 6)
    set(bin_dir games)
  else()
    set(section 1)
    set(bin_dir ${CMAKE_INSTALL_BINDIR})
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION ${bin_dir})

  # The manual page: the program's own part from packaging/man, the options,
  # exit statuses, host keys and key-script language from the program itself.
  set(page ${cga_out}/man/${program}.${section})
  configure_file(${cga_packaging}/man/${program}.${section}.in ${page}.in @ONLY)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> "-DARGS=--manual-page|${page}.in"
            -DSTDOUT=${page} ${cga_config_home} -P ${PROJECT_SOURCE_DIR}/cmake/run_program.cmake
    DEPENDS ${program} ${page}.in ${PROJECT_SOURCE_DIR}/cmake/run_program.cmake
    COMMENT "The manual page of ${program}" VERBATIM)
  cga_gzip(${page})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})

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
    if(size EQUAL 48)
      set(crop ${cga_icon_${program}_48})
    else()
      set(crop ${cga_icon_${program}_large})
    endif()
    add_custom_command(OUTPUT ${icon}
      COMMAND iconscale ${frame} ${icon} ${size} ${crop}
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
  install(TARGETS ${module} LIBRARY DESTINATION ${cga_module_dir})
  add_dependencies(cga_installable ${module})
endforeach()

# The documents, the copyright and the changelog. Of docs/, what a user of
# the installed programs reads, speaking of the installed commands
# (packaging/installed-doc.sed), with its pictures and key scripts; not the
# notes for those who work on the source (the build, tests and measurements
# they name are not installed), nor the README, which is about the source.
install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright DESTINATION ${cga_doc_dir})
set(cga_source_docs browser.md performance.md reliability.md services.md testing.md)
file(GLOB cga_docs RELATIVE ${PROJECT_SOURCE_DIR}/docs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
set(cga_installed_docs)
foreach(doc ${cga_docs})
  if(doc IN_LIST cga_source_docs)
    continue()
  endif()
  set(installed ${cga_out}/docs/${doc})
  add_custom_command(OUTPUT ${installed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${cga_out}/docs
    COMMAND ${CGA_SED} -f ${cga_packaging}/installed-doc.sed
            -e "s|@DOCS@|${CMAKE_INSTALL_PREFIX}/${cga_doc_dir}/docs|g" ${PROJECT_SOURCE_DIR}/docs/${doc} > ${installed}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/${doc} ${cga_packaging}/installed-doc.sed VERBATIM)
  list(APPEND cga_installed_docs ${installed})
endforeach()
add_custom_target(cga_docs DEPENDS ${cga_installed_docs})
add_dependencies(cga_installable cga_docs)
install(FILES ${cga_installed_docs} DESTINATION ${cga_doc_dir}/docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${cga_doc_dir}/docs
        FILES_MATCHING PATTERN "*.png" PATTERN "*.gif" PATTERN "*.keys")
# The changelog is debian/changelog, the Debian package's own: one for both.
set(cga_changelog ${cga_out}/changelog)
configure_file(${PROJECT_SOURCE_DIR}/debian/changelog ${cga_changelog} COPYONLY)
cga_gzip(${cga_changelog})
add_custom_target(cga_changelog DEPENDS ${cga_changelog}.gz)
add_dependencies(cga_installable cga_changelog)
install(FILES ${cga_changelog}.gz DESTINATION ${cga_doc_dir})
