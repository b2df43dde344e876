# SPDX-License-Identifier: MIT
# Runs quon-run once and compares what it did with a golden file.
#
#   cmake -DHOST=quon-run -DARGS=a|b|c -DGOLDEN=file -DSOURCE=dir -DBUILD=dir
#         [-DENV=VAR=VALUE] [-DINPUT=file] [-DOUTPUT=file] [-DSTACK=KiB]
#         -P run_case.cmake
#
# ARGS are the host's arguments, separated by "|" (a semicolon inside one
# written as %3B). ENV is set for the host,
# INPUT is its standard input, and its standard output goes to OUTPUT
# (instead of into the record) when that is given; with STACK the host runs
# under `ulimit -s STACK` (KiB). The record compared is the
# exit status, standard output and standard error, with the build and source
# directories written as <build> and <source> and every pointer (0x...) as
# 0xPTR, since dumps print addresses. With the environment variable
# QUON_UPDATE_GOLDEN set, the golden file is written instead.
string(REPLACE "%3B" "\\;" arguments "${ARGS}")
string(REPLACE "|" ";" arguments "${arguments}")
set(environment)
if(ENV)
  set(environment ${CMAKE_COMMAND} -E env ${ENV})
endif()
set(redirections)
if(INPUT)
  list(APPEND redirections INPUT_FILE ${INPUT})
endif()
if(OUTPUT)
  list(APPEND redirections OUTPUT_FILE ${OUTPUT})
else()
  list(APPEND redirections OUTPUT_VARIABLE out)
endif()
set(stack)
if(STACK)
  set(stack sh -c "ulimit -s ${STACK} && exec \"\$0\" \"\$@\"")
endif()
execute_process(COMMAND ${stack} ${environment} ${HOST} ${arguments}
                RESULT_VARIABLE status
                ERROR_VARIABLE err
                ${redirections})

set(record "status: ${status}\n--- stdout\n${out}--- stderr\n${err}")
string(REPLACE "${BUILD}" "<build>" record "${record}")
# The source directory only where a path starts, so that a build directory
# inside it (or a source tree at a short path such as /src, which a path in
# the build tree also holds) is not taken for it.
string(REGEX REPLACE "([][.+*?^$()|\\])" "\\\\\\1" source_pattern "${SOURCE}")
string(REGEX REPLACE "(^|[^A-Za-z0-9_.>/-])${source_pattern}" "\\1<source>" record "${record}")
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
