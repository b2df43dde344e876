# SPDX-License-Identifier: MIT
# quon-run where /proc cannot be read (a mount namespace with an empty
# /proc): it cannot find its own location, so it must refuse to load the
# default plug-in (status 2) instead of handing the dynamic loader a path
# relative to the current directory, where a planted library waits.
#
#   cmake -DHOST=quon-run -DPLANT=some.so -DRELATIVE=../lib/quon -DWORK=dir
#         -DSOURCE=dir [-DSANITIZED=ON] -P no_proc.cmake
if(SANITIZED)
  message("skipped: the sanitizers' runtime reads its options and threads from /proc")
  return()
endif()
execute_process(COMMAND unshare -rm sh -c "mount -t tmpfs none /proc"
                RESULT_VARIABLE isolated OUTPUT_QUIET ERROR_QUIET)
if(NOT isolated EQUAL 0)
  message("skipped: this machine gives no user and mount namespaces (unshare -rm)")
  return()
endif()

# The planted library, wherever a relative default would lead from WORK/run.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/run)
foreach(folder ../lang ${RELATIVE})
  file(MAKE_DIRECTORY ${WORK}/run/${folder})
  file(COPY_FILE ${PLANT} ${WORK}/run/${folder}/libquon-lang.so)
endforeach()

execute_process(
  COMMAND unshare -rm sh -c "mount -t tmpfs none /proc && exec \"$0\" \"$@\""
          ${HOST} ${SOURCE}/examples/samples/hello.qn
  WORKING_DIRECTORY ${WORK}/run
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected "quon-run: cannot find the plug-in folder of quon-run")
string(FIND "${err}" "${expected}" found)
if(NOT status EQUAL 2 OR NOT out STREQUAL "" OR found LESS 0)
  message(FATAL_ERROR "expected status 2 and '${expected}', got status ${status}:\n"
                      "--- stdout\n${out}--- stderr\n${err}")
endif()
