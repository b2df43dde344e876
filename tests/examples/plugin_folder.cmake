# SPDX-License-Identifier: MIT
# quon-run with a plug-in folder that holds, beside Qn, shared objects that
# are no plug-ins of this Quon: --version and --languages list Qn and name
# each of the others' problems (status 2), and a run of a Qn file is not
# troubled by them: it loads none of them (one of them says so on standard
# error when it is loaded), since the default plug-in compiles its files. quon-run is copied into a folder of its own, whose
# plug-in folder is made here.
#
#   cmake -DHOST=quon-run -DRELATIVE=../lib/quon -DLANG=libquon-lang.so
#         -DOLD=wrong_version.so -DNOT=no_entry.so -DLOUD=announcer.so -DWORK=dir -DSOURCE=dir
#         -DGOLDEN=file -P plugin_folder.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/bin ${WORK}/bin/${RELATIVE})
file(COPY ${HOST} DESTINATION ${WORK}/bin)
get_filename_component(host ${HOST} NAME)
file(CREATE_LINK ${LANG} ${WORK}/bin/${RELATIVE}/libquon-lang.so SYMBOLIC)
file(CREATE_LINK ${OLD} ${WORK}/bin/${RELATIVE}/libold.so SYMBOLIC)
file(CREATE_LINK ${NOT} ${WORK}/bin/${RELATIVE}/libnot.so SYMBOLIC)
file(CREATE_LINK ${LOUD} ${WORK}/bin/${RELATIVE}/libloud.so SYMBOLIC)

set(record)
foreach(arguments "--languages" "--version" "examples/samples/hello.qn")
  separate_arguments(arguments)
  execute_process(COMMAND ${WORK}/bin/${host} ${arguments} WORKING_DIRECTORY ${SOURCE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(APPEND record "=== quon-run ${arguments}\nstatus: ${status}\n--- stdout\n${out}"
                       "--- stderr\n${err}")
endforeach()
file(REAL_PATH ${WORK} work)
string(REPLACE "${work}" "<work>" record "${record}")
string(REGEX REPLACE "libquon [^\n]*\n" "libquon VERSION\n" record "${record}")

if(DEFINED ENV{QUON_UPDATE_GOLDEN})
  file(WRITE "${GOLDEN}" "${record}")
  return()
endif()
file(READ "${GOLDEN}" expected)
if(NOT record STREQUAL expected)
  message(FATAL_ERROR "quon-run with a mixed plug-in folder gave:\n${record}")
endif()
