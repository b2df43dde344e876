# SPDX-License-Identifier: MIT
# Installation, in three components that are also the three Debian packages
# (cmake/Packaging.cmake), each with its documentation folder
# share/doc/<package>:
#   runtime      the versioned shared library, with the copyright file, the
#                changelog and CHANGELOG.md
#   development  headers, the CMake package (find_package(Quon) giving
#                Quon::quon and quon_add_plugin), the pkg-config files quon
#                and quon-plugin, the plug-ins' export list, the README, the
#                minimal plug-in's sources and the API reference when Doxygen
#                built it
#   tools        quon-run and its manual page, quon-lsp (when it is built), the Qn, JSON and template
#                plug-ins in the plug-in folder, the samples, the README and
#                the languages' references
# Everything but the pkg-config files finds everything else relative to its
# own place, so an install prefix can be moved; the pkg-config files hold the
# prefix they were installed to (see cmake/PkgConfig.cmake).
include(CMakePackageConfigHelpers)

set(QUON_RUNTIME_PACKAGE libquon${PROJECT_VERSION_MAJOR})
set(QUON_DEVELOPMENT_PACKAGE libquon-dev)
set(QUON_TOOLS_PACKAGE quon-tools)
foreach(component RUNTIME DEVELOPMENT TOOLS)
  set(QUON_${component}_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${QUON_${component}_PACKAGE})
endforeach()
# What plug-ins export, for quon_add_plugin and the quon-plugin pkg-config
# module.
set(QUON_INSTALL_PLUGIN_EXPORTS ${CMAKE_INSTALL_DATADIR}/quon/quon-plugin.map)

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
  PATH_VARS QUON_INSTALL_PLUGINDIR QUON_INSTALL_PLUGIN_EXPORTS)
# The SONAME follows the major version, so only the same major is compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuonConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuonConfig.cmake
              ${PROJECT_BINARY_DIR}/QuonConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/QuonPlugin.cmake
        DESTINATION ${QUON_CMAKE_DIR} COMPONENT development)
install(FILES ${QUON_PLUGIN_EXPORTS} DESTINATION ${CMAKE_INSTALL_DATADIR}/quon
        COMPONENT development)
include(${CMAKE_CURRENT_LIST_DIR}/PkgConfig.cmake)
# What lintian is told about the development package, with the reasons.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/libquon-dev.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME libquon-dev
          COMPONENT development)
endif()

# Documentation, each package's in its own folder.
include(${CMAKE_CURRENT_LIST_DIR}/PackageFiles.cmake)
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${QUON_RUNTIME_DOCDIR}
        COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${QUON_DEVELOPMENT_DOCDIR}
        COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/examples/plugin-minimal/CMakeLists.txt
              ${PROJECT_SOURCE_DIR}/examples/plugin-minimal/sums.cpp
        DESTINATION ${QUON_DEVELOPMENT_DOCDIR}/plugin-minimal COMPONENT development)
# The API reference, when it was built (the docs target; the package preset
# builds it whenever Doxygen is there).
install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/html DESTINATION ${QUON_DEVELOPMENT_DOCDIR}
        COMPONENT development OPTIONAL)

if(TARGET quon-run AND TARGET quon-lang)
  # quon-run finds the library, and the Qn plug-in finds it too, relative
  # to their own places.
  file(RELATIVE_PATH QUON_BIN_TO_LIB /prefix/${CMAKE_INSTALL_BINDIR}
       /prefix/${CMAKE_INSTALL_LIBDIR})
  file(RELATIVE_PATH QUON_PLUGIN_TO_LIB /prefix/${QUON_INSTALL_PLUGINDIR}
       /prefix/${CMAKE_INSTALL_LIBDIR})
  # Nothing gets the search path CMake would write and rewrite at install:
  # that build-tree path ends with an empty entry, which the dynamic loader
  # reads as the current directory (every library would be looked for there
  # first, and one planted there loaded). A plug-in is loaded by a host that
  # has libquon already, and is linked with its installed search path. An
  # executable of the build tree has the build tree's library folder alone
  # (also found when /proc, and so $ORIGIN, is not there), its installed copy
  # the installed search path alone: each folder of the path costs the loader
  # some twenty failed probes of its subfolders, and then one failed open
  # for each further library it needs. The build tree's folder is written with
  # trailing slashes, which the loader drops, so that the installed path
  # fits in its place.
  function(quon_relative_rpath target path)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${path}"
                                               BUILD_WITH_INSTALL_RPATH ON)
  endfunction()
  function(quon_executable_rpath target)
    set(path "$ORIGIN/${QUON_BIN_TO_LIB}")
    if(QUON_SANITIZER_RUNTIME_DIR)
      string(APPEND path ":${QUON_SANITIZER_RUNTIME_DIR}")
    endif()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "" BUILD_WITH_INSTALL_RPATH ON)
    string(LENGTH "${path}" room)
    string(REPEAT "/" ${room} padding)
    target_link_options(${target} PRIVATE "LINKER:-rpath,$<TARGET_FILE_DIR:quon>${padding}")
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
    install(CODE "file(RPATH_SET FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
                                 NEW_RPATH \"${path}\")"
            COMPONENT tools)
  endfunction()
  quon_executable_rpath(quon-run)
  quon_relative_rpath(quon-lang "$ORIGIN/${QUON_PLUGIN_TO_LIB}")
  # Its line editor, which it loads for interactive sessions.
  if(TARGET quon-run-editline)
    install(TARGETS quon-run-editline LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quon-run
            COMPONENT tools)
  endif()
  if(TARGET quon-lsp)
    quon_executable_rpath(quon-lsp)
  endif()
  install(TARGETS quon-lang LIBRARY DESTINATION ${QUON_INSTALL_PLUGINDIR} COMPONENT tools)
  # The JSON plug-in beside it (`quon-run --plugin quon-json`).
  if(TARGET quon-json)
    quon_relative_rpath(quon-json "$ORIGIN/${QUON_PLUGIN_TO_LIB}")
    install(TARGETS quon-json LIBRARY DESTINATION ${QUON_INSTALL_PLUGINDIR} COMPONENT tools)
  endif()
  # And the template plug-in (`.mustache` files).
  if(TARGET quon-mustache)
    quon_relative_rpath(quon-mustache "$ORIGIN/${QUON_PLUGIN_TO_LIB}")
    install(TARGETS quon-mustache LIBRARY DESTINATION ${QUON_INSTALL_PLUGINDIR} COMPONENT tools)
  endif()
  file(GLOB QUON_SAMPLES ${PROJECT_SOURCE_DIR}/examples/samples/*.qn)
  install(FILES ${QUON_SAMPLES} DESTINATION ${CMAKE_INSTALL_DATADIR}/quon/samples
          COMPONENT tools)
  # The README and the references of the languages installed here.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/qn.md
          DESTINATION ${QUON_TOOLS_DOCDIR} COMPONENT tools)
  if(TARGET quon-json)
    install(FILES ${PROJECT_SOURCE_DIR}/docs/json.md DESTINATION ${QUON_TOOLS_DOCDIR}
            COMPONENT tools)
  endif()
  if(TARGET quon-mustache)
    install(FILES ${PROJECT_SOURCE_DIR}/docs/mustache.md DESTINATION ${QUON_TOOLS_DOCDIR}
            COMPONENT tools)
  endif()
  quon_install_manual_page(${PROJECT_SOURCE_DIR}/docs/quon-run.1 tools)
  if(TARGET quon-lsp)
    quon_install_manual_page(${PROJECT_SOURCE_DIR}/docs/quon-lsp.1 tools)
  endif()
endif()
quon_package_files_target()

include(${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake)
