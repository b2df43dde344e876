# SPDX-License-Identifier: MIT
# The dynamic loader's search path written into quon-run and the plug-ins
# names no empty folder (which it would read as the current directory), and
# quon-run started in a folder that holds libraries under the names of the
# ones it needs (planted there) still runs with the real ones.
#
#   cmake -DHOST=quon-run "-DOBJECTS=file;file" -DPLANT=some.so -DWORK=dir -DSOURCE=dir
#         -P search_path.cmake
set(problems)
foreach(object ${HOST} ${OBJECTS})
  file(READ_ELF ${object} RUNPATH runpath RPATH rpath)
  foreach(path IN ITEMS "${runpath}" "${rpath}")
    string(REPLACE ";" ":" path "${path}")  # given as a list
    if(path MATCHES "^:|::|:$")
      string(APPEND problems "${object}: an empty folder in its search path '${path}'\n")
    endif()
  endforeach()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(name libquon.so.0 libstdc++.so.6 libgcc_s.so.1 libm.so.6 libc.so.6)
  file(COPY_FILE ${PLANT} ${WORK}/${name})
endforeach()
execute_process(COMMAND ${HOST} ${SOURCE}/examples/samples/hello.qn WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  string(APPEND problems "quon-run among planted libraries: status ${status}\n"
                         "--- stdout\n${out}--- stderr\n${err}")
endif()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
