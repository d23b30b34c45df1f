# SPDX-License-Identifier: GPL-2.0-or-later
# The programs carry the C++ run-time themselves (libstdc++ linked in
# whole), and export every name the shared libstdc++ exports. Why: at
# start-up, the loader's relocations of libstdc++.so (some 2,700 symbol
# lookups for its vtables and typeinfo) were most of the instructions of a
# whole headless run.
#
# Why this keeps one run-time in the process: a module (the window, the
# terminal, the encoders) and the libraries it loads still name
# libstdc++.so.6, and the loader still maps it, but every symbol is looked up
# in the program first, so every reference to the C++ run-time, theirs and
# libstdc++.so.6's own, binds to the program's copy: one allocator of
# exceptions, one set of typeinfo, one std::string. Only the names that
# libstdc++.a lacks (old compatibility symbols) stay with libstdc++.so.6,
# and nothing built today uses them.
#
# The unwinder is linked in too (-static-libgcc): libgcc_s.so.1 was one of
# four libraries mapped at every start, for a few calls of a run that
# throws once. libgcc_eh.a keeps its names hidden, so a module still
# calls libgcc_s.so.1's (the loader maps it with libstdc++.so.6); the two
# are the same code of the same compiler, both find any file's unwind
# tables through dl_iterate_phdr, and an exception carries its unwinding
# state in itself (the ABI's _Unwind_Exception), so either may go on with
# an unwinding that the other began: a module's throw, caught by the
# program, goes through the program's __cxa_throw and unwinder, and a
# cleanup in the module's frames resumes it through libgcc_s.so.1.
# tests/services/cxx_runtime_test.py holds every module to it.
#
# A sanitized or fuzzing build keeps the shared run-time (its sanitizers
# interpose the allocator); so does a compiler other than GCC.
add_library(cga_cxx_runtime INTERFACE)
if(CGA_SANITIZE OR CGA_FUZZ OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  return()
endif()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a
                OUTPUT_VARIABLE cga_libstdcxx_a OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                OUTPUT_VARIABLE cga_libstdcxx_so OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${cga_libstdcxx_a}" OR NOT IS_ABSOLUTE "${cga_libstdcxx_so}" OR NOT CMAKE_NM)
  message(STATUS "libstdc++.a, libstdc++.so or nm not found: the programs use the shared C++ run-time")
  return()
endif()
file(REAL_PATH "${cga_libstdcxx_so}" cga_libstdcxx_so)
execute_process(COMMAND ${CMAKE_NM} -D --defined-only "${cga_libstdcxx_so}"
                OUTPUT_VARIABLE cga_runtime_symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${CMAKE_NM} cannot read ${cga_libstdcxx_so}")
endif()
# "ADDRESS TYPE NAME@VERSION" a line; the version definitions themselves
# (type A) are no symbols.
string(REGEX MATCHALL "[0-9a-f]+ [B-Zb-z] [^@\n]+" cga_runtime_symbols "${cga_runtime_symbols}")
set(cga_list "{\n")
foreach(line IN LISTS cga_runtime_symbols)
  string(REGEX REPLACE "^[0-9a-f]+ . " "" name "${line}")
  string(APPEND cga_list "  \"${name}\";\n")
endforeach()
string(APPEND cga_list "};\n")
set(cga_dynamic_list ${CMAKE_BINARY_DIR}/generated/cxx_runtime.list)
file(CONFIGURE OUTPUT ${cga_dynamic_list} CONTENT "${cga_list}" @ONLY)

add_library(cga_libstdcxx_archive STATIC IMPORTED)
set_target_properties(cga_libstdcxx_archive PROPERTIES IMPORTED_LOCATION "${cga_libstdcxx_a}")
# Whole: a module may use a part of the run-time that no program does.
target_link_libraries(cga_cxx_runtime INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,cga_libstdcxx_archive>")
target_link_options(cga_cxx_runtime INTERFACE -static-libstdc++ -static-libgcc "LINKER:--dynamic-list=${cga_dynamic_list}")
set_property(TARGET cga_cxx_runtime APPEND PROPERTY INTERFACE_LINK_DEPENDS ${cga_dynamic_list})
