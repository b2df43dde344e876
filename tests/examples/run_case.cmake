# SPDX-License-Identifier: MIT
# Runs quon-run once and compares what it did with a golden file.
#
#   cmake -DHOST=quon-run -DARGS=a|b|c -DGOLDEN=file -DSOURCE=dir -DBUILD=dir -P run_case.cmake
#
# ARGS are the host's arguments, separated by "|"; with -DSTACK=KiB the host
# runs under `ulimit -s KiB`. The record compared is the
# exit status, standard output and standard error, with the build and source
# directories written as <build> and <source> and every pointer (0x...) as
# 0xPTR, since dumps print addresses. With the environment variable
# QUON_UPDATE_GOLDEN set, the golden file is written instead.
string(REPLACE "|" ";" arguments "${ARGS}")
set(command ${HOST} ${arguments})
if(DEFINED STACK)
  # Runs the host with a main-thread stack of STACK KiB.
  set(command sh -c "ulimit -s ${STACK} && exec \"\$0\" \"\$@\"" ${command})
endif()
execute_process(COMMAND ${command}
                RESULT_VARIABLE status
                OUTPUT_VARIABLE out
                ERROR_VARIABLE err)

set(record "status: ${status}\n--- stdout\n${out}--- stderr\n${err}")
string(REPLACE "${BUILD}" "<build>" record "${record}")
string(REPLACE "${SOURCE}" "<source>" record "${record}")
string(REGEX REPLACE "0x[0-9a-f]+" "0xPTR" record "${record}")

if(DEFINED ENV{QUON_UPDATE_GOLDEN})
  file(WRITE "${GOLDEN}" "${record}")
  return()
endif()
if(NOT EXISTS "${GOLDEN}")
  message(FATAL_ERROR "no golden file ${GOLDEN}; this run gave:\n${record}")
endif()
file(READ "${GOLDEN}" expected)
if(NOT record STREQUAL expected)
  file(WRITE "${GOLDEN}.actual" "${record}")
  execute_process(COMMAND diff -u "${GOLDEN}" "${GOLDEN}.actual" OUTPUT_VARIABLE difference)
  file(REMOVE "${GOLDEN}.actual")
  message(FATAL_ERROR "output differs from ${GOLDEN}:\n${difference}")
endif()
