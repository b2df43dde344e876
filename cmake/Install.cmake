# SPDX-License-Identifier: MIT
# Installation, in three components that are also the three Debian packages
# (cmake/Packaging.cmake):
#   runtime      the versioned shared library, its licence and changes
#   development  headers, the CMake package (find_package(Quon) giving
#                Quon::quon), the pkg-config file, the README and the
#                minimal plug-in's sources
#   tools        quon-run, the Qn plug-in in the plug-in folder, the samples
# Everything finds everything else relative to its own place, so an install
# prefix can be moved.
include(CMakePackageConfigHelpers)

install(TARGETS quon EXPORT QuonTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
                NAMELINK_COMPONENT development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/quon
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
        FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/include/quon/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quon COMPONENT development)

set(QUON_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quon)
install(EXPORT QuonTargets NAMESPACE Quon:: DESTINATION ${QUON_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuonConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuonConfig.cmake INSTALL_DESTINATION ${QUON_CMAKE_DIR}
  PATH_VARS QUON_INSTALL_PLUGINDIR)
# The SONAME follows the major version, so only the same major is compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuonConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuonConfig.cmake
              ${PROJECT_BINARY_DIR}/QuonConfigVersion.cmake
        DESTINATION ${QUON_CMAKE_DIR} COMPONENT development)

# The .pc file finds the prefix from its own place, so that
# `cmake --install <build> --prefix P` gives a file that is right for P.
file(RELATIVE_PATH QUON_PC_TO_PREFIX
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/quon.pc.in
               ${PROJECT_BINARY_DIR}/quon.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quon.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/examples/plugin-minimal/CMakeLists.txt
              ${PROJECT_SOURCE_DIR}/examples/plugin-minimal/sums.cpp
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/plugin-minimal COMPONENT development)

if(TARGET quon-run AND TARGET quon-lang)
  # quon-run finds the library, and the Qn plug-in finds it too, relative
  # to their own places.
  file(RELATIVE_PATH QUON_BIN_TO_LIB /prefix/${CMAKE_INSTALL_BINDIR}
       /prefix/${CMAKE_INSTALL_LIBDIR})
  file(RELATIVE_PATH QUON_PLUGIN_TO_LIB /prefix/${QUON_INSTALL_PLUGINDIR}
       /prefix/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(quon-run PROPERTIES INSTALL_RPATH "$ORIGIN/${QUON_BIN_TO_LIB}")
  set_target_properties(quon-lang PROPERTIES INSTALL_RPATH "$ORIGIN/${QUON_PLUGIN_TO_LIB}")
  install(TARGETS quon-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  install(TARGETS quon-lang LIBRARY DESTINATION ${QUON_INSTALL_PLUGINDIR} COMPONENT tools)
  # The JSON plug-in beside it (`quon-run --plugin quon-json`).
  if(TARGET quon-json)
    set_target_properties(quon-json PROPERTIES INSTALL_RPATH "$ORIGIN/${QUON_PLUGIN_TO_LIB}")
    install(TARGETS quon-json LIBRARY DESTINATION ${QUON_INSTALL_PLUGINDIR} COMPONENT tools)
  endif()
  # And the template plug-in (`.mustache` files).
  if(TARGET quon-mustache)
    set_target_properties(quon-mustache PROPERTIES INSTALL_RPATH "$ORIGIN/${QUON_PLUGIN_TO_LIB}")
    install(TARGETS quon-mustache LIBRARY DESTINATION ${QUON_INSTALL_PLUGINDIR} COMPONENT tools)
  endif()
  file(GLOB QUON_SAMPLES ${PROJECT_SOURCE_DIR}/examples/samples/*.qn)
  install(FILES ${QUON_SAMPLES} DESTINATION ${CMAKE_INSTALL_DATADIR}/quon/samples
          COMPONENT tools)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake)
