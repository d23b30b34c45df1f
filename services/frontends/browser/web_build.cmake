# SPDX-License-Identifier: GPL-2.0-or-later
# The web build's set-up, included by the top CMakeLists under emscripten
# (emcmake cmake -S . -B build-wasm). What the native build finds as Debian
# packages is made here by hand: the two header-only libraries from the
# host's /usr/include (only their own folders, so that no host C library
# header reaches em++), PNG left out, and fontgen built for the build machine.

# Exceptions end the programs (a failing service, the end of a program) and
# stop runs: they must be caught in WebAssembly too.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

set(CGA_HOST_INCLUDE /usr/include CACHE PATH "Where the host's CLI11 and nlohmann headers are")
set(cga_web_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${cga_web_headers})
foreach(folder CLI nlohmann)
  if(NOT EXISTS ${CGA_HOST_INCLUDE}/${folder})
    message(FATAL_ERROR "${CGA_HOST_INCLUDE}/${folder} not found (Debian's libcli11-dev and nlohmann-json3-dev)")
  endif()
  file(CREATE_LINK ${CGA_HOST_INCLUDE}/${folder} ${cga_web_headers}/${folder} SYMBOLIC)
endforeach()
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${cga_web_headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${cga_web_headers})
# The dumps write no PNG here (see dumps.cpp): nothing to link.
add_library(PNG::PNG INTERFACE IMPORTED)

# fontgen compiles the character set's drawing on the build machine: build
# it there, at configure time, with the host's compiler (and configure again when it changes).
function(cga_host_fontgen name)
  find_program(CGA_HOST_CXX NAMES c++ g++ REQUIRED)
  set(binary ${CMAKE_BINARY_DIR}/tools/fontgen)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  execute_process(COMMAND ${CGA_HOST_CXX} -std=c++20 -O2 ${PROJECT_SOURCE_DIR}/tools/fontgen.cpp -o ${binary}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot build tools/fontgen.cpp with ${CGA_HOST_CXX}")
  endif()
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/fontgen.cpp)
  add_executable(${name} IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${binary})
endfunction()

# Each program twice, from the same objects: build-wasm/bin/NAME.js, the
# headless runner for node (the host's files through node), and
# build-wasm/web/NAME.js and NAME.wasm, the program of a web page (started by
# the page, its files in the browser's IndexedDB, sleeping between frames).
set(cga_web_common -sALLOW_MEMORY_GROWTH=1)
set(cga_web_shims ${CMAKE_CURRENT_LIST_DIR}/getrandom.cpp)
function(cga_web_program name)
  target_sources(${name} PRIVATE ${cga_web_shims})
  target_link_options(${name} PRIVATE ${cga_web_common} -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)
  add_executable(${name}_web ${CMAKE_BINARY_DIR}/generated/${name}_main.cpp ${cga_web_shims})
  target_link_libraries(${name}_web PRIVATE ${name}_program cga_runner)
  target_link_options(${name}_web PRIVATE ${cga_web_common}
    -sENVIRONMENT=web -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536 -sMODULARIZE=1 -sEXPORT_NAME=cgaProgram
    -sINVOKE_RUN=0 -sEXIT_RUNTIME=0 -lidbfs.js
    "-sEXPORTED_RUNTIME_METHODS=['callMain','FS','IDBFS','ccall','UTF8ToString','stringToUTF8','lengthBytesUTF8']"
    "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free']")
  set_target_properties(${name}_web PROPERTIES OUTPUT_NAME ${name} SUFFIX .js
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web)
  add_dependencies(web ${name}_web)
endfunction()

# `web`: every program's page build (tools/site.sh makes the site of them).
add_custom_target(web)
