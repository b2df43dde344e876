# SPDX-License-Identifier: MIT
# quon_add_plugin(name source...): a language plug-in, the shared object a
# host loads with dlopen (quon/plugin.h). It is a MODULE library linked to
# Quon::quon with no undefined symbol left, compiled with every symbol hidden
# (inline functions included) and linked with the version script that
# exports the entry points and nothing else. More sources and libraries are
# added as to any target:
#   find_package(Quon 0.1 REQUIRED)
#   quon_add_plugin(quon-mine mine.cpp)
# The version script is the file named by Quon_PLUGIN_EXPORTS, which
# find_package(Quon) sets.
function(quon_add_plugin name)
  if(NOT ARGN)
    message(FATAL_ERROR "quon_add_plugin(${name}): no source files given")
  endif()
  if(NOT Quon_PLUGIN_EXPORTS OR NOT EXISTS "${Quon_PLUGIN_EXPORTS}")
    message(FATAL_ERROR "quon_add_plugin(${name}): the plug-in export list "
                        "'${Quon_PLUGIN_EXPORTS}' is missing; call find_package(Quon) first")
  endif()
  add_library(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE Quon::quon)
  target_link_options(${name} PRIVATE "LINKER:--no-undefined"
                      "LINKER:--version-script=${Quon_PLUGIN_EXPORTS}")
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${Quon_PLUGIN_EXPORTS}")
endfunction()
