# SPDX-License-Identifier: MIT
# Debian packages made by CPack from the install components of Install.cmake:
#   cmake --workflow --preset package    # into build/packages/
# libquonN (runtime), libquon-dev (development) and quon-tools (tools), all
# installing under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "Quon maintainers <maintainers@quon.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

set(CPACK_COMPONENTS_ALL runtime development)
if(TARGET quon-run AND TARGET quon-lang)
  list(APPEND CPACK_COMPONENTS_ALL tools)
endif()

set(quon_runtime_package libquon${PROJECT_VERSION_MAJOR})
set(quon_exact "${quon_runtime_package} (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${quon_runtime_package})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "Quon language framework: the shared library\nThe library that hosts and language plug-ins share.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_GENERATE_SHLIBS ON)
find_program(QUON_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUON_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libquon-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${quon_exact}")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "Quon language framework: headers, CMake package and pkg-config file\nFor writing language plug-ins and hosts against libquon.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME quon-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${quon_exact}")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "Quon language framework: quon-run, quon-lsp and the Qn language\nThe host quon-run, the language server quon-lsp, the Qn language plug-in and sample programs.")

include(CPack)
