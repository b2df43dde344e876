# SPDX-License-Identifier: MIT
# Installation: headers, the versioned shared library, a CMake package
# (find_package(Quon) giving Quon::quon) and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS quon EXPORT QuonTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/quon
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/include/quon/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quon)

set(QUON_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quon)
install(EXPORT QuonTargets NAMESPACE Quon:: DESTINATION ${QUON_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuonConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuonConfig.cmake INSTALL_DESTINATION ${QUON_CMAKE_DIR})
# The SONAME follows the major version, so only the same major is compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuonConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuonConfig.cmake
              ${PROJECT_BINARY_DIR}/QuonConfigVersion.cmake
        DESTINATION ${QUON_CMAKE_DIR})

# The .pc file finds the prefix from its own place, so that
# `cmake --install <build> --prefix P` gives a file that is right for P.
file(RELATIVE_PATH QUON_PC_TO_PREFIX
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/quon.pc.in
               ${PROJECT_BINARY_DIR}/quon.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quon.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
