# SPDX-License-Identifier: MIT
# Fails on any include in the Qn plug-in that goes up its layers. Each folder
# of examples/lang is a layer, bottom to top:
#
#   support < values < front < code < phases < run < bridge < face
#
# and a file may include its own layer's headers and those of the layers
# below, never those above. Includes of headers outside the plug-in's
# folders (the library's, the examples' shared code) are not looked at.
#
#   cmake -DPLUGIN=examples/lang -P check_layers.cmake
set(layers support values front code phases run bridge face)

# Upward includes that are known and being taken out, as "file -> header"
# (none now); each listed must still be there, so that the list only ever
# shrinks.
set(known_exceptions)

if(NOT PLUGIN)
  message(FATAL_ERROR "PLUGIN (the plug-in's source folder) is required")
endif()
get_filename_component(PLUGIN "${PLUGIN}" ABSOLUTE)

set(found)
set(problems)
file(GLOB_RECURSE sources RELATIVE ${PLUGIN} ${PLUGIN}/*.h ${PLUGIN}/*.cpp)
list(SORT sources)
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" layer "${source}")
  list(FIND layers "${layer}" level)
  if(level EQUAL -1)
    if(source MATCHES "/")
      list(APPEND problems "${source}: folder '${layer}' is not a layer")
    endif()
    continue()
  endif()
  file(STRINGS ${PLUGIN}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    if(NOT header MATCHES "/")
      continue()
    endif()
    string(REGEX MATCH "^[^/]+" target "${header}")
    list(FIND layers "${target}" target_level)
    if(target_level GREATER level)
      set(entry "${source} -> ${header}")
      list(FIND known_exceptions "${entry}" known)
      if(known EQUAL -1)
        list(APPEND problems "${entry}: '${layer}' may not include '${target}', a layer above it")
      else()
        list(APPEND found "${entry}")
      endif()
    endif()
  endforeach()
endforeach()

foreach(entry IN LISTS known_exceptions)
  list(FIND found "${entry}" there)
  if(there EQUAL -1)
    list(APPEND problems "${entry}: listed as a known exception but gone: take it off the list")
  endif()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "includes that go up the Qn plug-in's layers:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files: every include goes down the layers")
