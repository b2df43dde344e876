# SPDX-License-Identifier: MIT
# The pkg-config files quon (hosts) and quon-plugin (plug-ins: the flags of
# quon_add_plugin). They are written when they are installed, with the
# prefix they are installed to as a clean absolute path: pkg-config cannot
# normalise a path made from ${pcfiledir}, and a path such as
# /usr/lib/pkgconfig/../../include is not recognised as the system's include
# folder, so it would reach the compiler as an -I that reorders the system
# headers. After moving a prefix, give pkg-config the new one:
# `pkg-config --define-variable=prefix=NEW quon`.
set(QUON_PC_FILES quon quon-plugin)
set(QUON_PC_SETTINGS "")
foreach(name PROJECT_DESCRIPTION PROJECT_VERSION CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR
             QUON_INSTALL_PLUGINDIR QUON_INSTALL_PLUGIN_EXPORTS)
  string(APPEND QUON_PC_SETTINGS "set(${name} \"${${name}}\")\n")
endforeach()
foreach(file ${QUON_PC_FILES})
  install(CODE "${QUON_PC_SETTINGS}
    get_filename_component(QUON_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
    if(QUON_PC_PREFIX STREQUAL \"/\")
      set(QUON_PC_PREFIX \"\")
    endif()
    configure_file(\"${PROJECT_SOURCE_DIR}/cmake/${file}.pc.in\"
                   \"${PROJECT_BINARY_DIR}/pkgconfig/${file}.pc\" @ONLY)"
    COMPONENT development)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${file}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endforeach()
