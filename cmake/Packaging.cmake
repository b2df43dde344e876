# SPDX-License-Identifier: MIT
# Debian packages made by CPack from the install components of Install.cmake:
#   cmake --workflow --preset package    # into build-package/packages/
# libquonN (runtime), libquon-dev (development) and quon-tools (tools), all
# installing under /usr; the package preset configures with that prefix, so
# that the library goes to Debian's multiarch folder (lib/<triplet>).
# What the binaries need is computed by dpkg-shlibdeps (Debian's dpkg-dev);
# scripts/check-packages.sh runs lintian on the result.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "Quon maintainers <maintainers@quon.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed with DESTDIR, so that the install sees the prefix /usr and the
# pkg-config files name it.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libquon.so.0, which the tools need, is the one built here; the dependency
# on its package is the exact one below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src)
find_program(QUON_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT QUON_DPKG_SHLIBDEPS)
  message(STATUS "dpkg-shlibdeps not found: making the Debian packages needs the Debian "
                 "package dpkg-dev (scripts/install-deps.sh --ci installs it)")
endif()

set(CPACK_COMPONENTS_ALL runtime development)
if(TARGET quon-run AND TARGET quon-lang)
  list(APPEND CPACK_COMPONENTS_ALL tools)
endif()

set(quon_exact "${QUON_RUNTIME_PACKAGE} (= ${PROJECT_VERSION})")

# Objects linked with packed relative relocations load only with a C library
# that knows them (glibc 2.36), a need dpkg-shlibdeps does not see: it is
# written out here.
set(quon_libc)
if(QUON_PACKED_RELATIVE_RELOCATIONS)
  set(quon_libc "libc6 (>= 2.36)")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${quon_libc}")
endif()

# The runtime: its shlibs file (a program linked with libquon.so.N needs at
# least this version of the package) and the ldconfig trigger, which
# replaces the ldconfig calls that CPack writes into postinst and postrm
# (cmake/debian/finish-packages.cmake takes those out again).
get_target_property(quon_soversion quon SOVERSION)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/shlibs
     CONTENT "libquon ${quon_soversion} ${QUON_RUNTIME_PACKAGE} (>= ${PROJECT_VERSION})\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${QUON_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "Quon language framework: the shared library\nThe library that hosts and language plug-ins share.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/debian/shlibs ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/finish-packages.cmake)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${QUON_DEVELOPMENT_PACKAGE})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${quon_exact}")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "Quon language framework: headers, CMake package and pkg-config files\nFor writing language plug-ins and hosts against libquon.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${QUON_TOOLS_PACKAGE})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${quon_exact}")
if(quon_libc)
  string(APPEND CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS ", ${quon_libc}")
endif()
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "Quon language framework: quon-run, quon-lsp and the Qn language\nThe host quon-run, the language server quon-lsp, the Qn plug-in and samples.")

include(CPack)
