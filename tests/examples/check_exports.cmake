# SPDX-License-Identifier: MIT
# Checks that the plug-in at PLUGIN exports its entry points and nothing
# else of its own: cmake -DNM=nm -DPLUGIN=libquon-lang.so -P check_exports.cmake
# The type information of the library's exception class (typeinfo for
# Quon::Error and its name) is let through: the plug-in shares its copy so
# that an error the library raises is caught inside it on any C++ runtime.
execute_process(COMMAND ${NM} -D --defined-only ${PLUGIN}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${PLUGIN}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(names)
foreach(line ${lines})
  string(REGEX REPLACE "^.* " "" name "${line}")
  if(NOT name MATCHES "^_ZT[IS]N4Quon5ErrorE$")
    list(APPEND names ${name})
  endif()
endforeach()
list(SORT names)
if(NOT names STREQUAL "quon_plugin_about;quon_plugin_interrupt;quon_plugin_languages;quon_plugin_library;quon_plugin_version")
  message(FATAL_ERROR "${PLUGIN} exports more than its entry points:\n${listing}")
endif()
