# SPDX-License-Identifier: GPL-2.0-or-later
# cmake -DPROGRAM=EXE -DARGS="A|B|..." -DSTDOUT=FILE -DSTATUSES="0|3" -DCONFIG_HOME=DIR -P run_program.cmake
#
# Runs a program at build time (a manual page, an icon's screenshot) and
# fails the build unless it ends with one of STATUSES. Its standard output
# goes to STDOUT when given, by way of a file beside it, so a failed run
# never leaves a half page that the next build would take as done. The
# arguments are separated by | because a ; would split them on the way here.
# XDG_CONFIG_HOME is CONFIG_HOME, a folder without settings, so that the
# settings of whoever builds change no page or icon.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "|" ";" statuses "${STATUSES}")
if(CONFIG_HOME)
  set(ENV{XDG_CONFIG_HOME} "${CONFIG_HOME}")
endif()
if(NOT statuses)
  set(statuses 0)
endif()
if(STDOUT)
  execute_process(COMMAND "${PROGRAM}" ${args} OUTPUT_FILE "${STDOUT}.part" RESULT_VARIABLE status)
else()
  execute_process(COMMAND "${PROGRAM}" ${args} RESULT_VARIABLE status)
endif()
if(NOT status IN_LIST statuses)
  if(STDOUT)
    file(REMOVE "${STDOUT}.part")
  endif()
  message(FATAL_ERROR "${PROGRAM} ${args}: ended with ${status}, not ${statuses}")
endif()
if(STDOUT)
  file(RENAME "${STDOUT}.part" "${STDOUT}")
endif()
