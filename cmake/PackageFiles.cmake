# SPDX-License-Identifier: MIT
# The files that every package carries in its documentation folder, as
# Debian expects them: the copyright file in the machine-readable format,
# made from LICENSE, and the changelog (cmake/debian/changelog.in, in
# Debian's format, compressed); and the manual pages, compressed.
# Compression is gzip -9n: no name and no time stamp inside, so the same
# sources give the same files.
find_program(QUON_GZIP gzip REQUIRED)

# Compresses `input` into `output` when the target quon-package-files is
# built (part of all).
function(quon_gzip input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${input} ${output}.tmp
    COMMAND ${QUON_GZIP} -9nf ${output}.tmp
    COMMAND ${CMAKE_COMMAND} -E rename ${output}.tmp.gz ${output}
    DEPENDS ${input} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY QUON_GZIPPED ${output})
endfunction()

# The copyright file: the licence of LICENSE, its copyright line, for every
# file. Blank lines of the licence text become " ." as the format wants.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE QUON_LICENSE_TEXT)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" QUON_COPYRIGHT_LINE "${QUON_LICENSE_TEXT}")
set(QUON_COPYRIGHT_HOLDERS ${CMAKE_MATCH_1})
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" QUON_LICENSE_BODY "${QUON_LICENSE_TEXT}")
string(STRIP "${QUON_LICENSE_BODY}" QUON_LICENSE_BODY)
string(REPLACE "\n\n" "\n.\n" QUON_LICENSE_BODY "${QUON_LICENSE_BODY}")
string(REPLACE "\n" "\n " QUON_LICENSE_BODY "${QUON_LICENSE_BODY}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Quon

Files: *
Copyright: ${QUON_COPYRIGHT_HOLDERS}
License: Expat

License: Expat
 ${QUON_LICENSE_BODY}
")

configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
               ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
quon_gzip(${PROJECT_BINARY_DIR}/debian/changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)

foreach(component runtime development tools)
  string(TOUPPER ${component} upper)
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${QUON_${upper}_DOCDIR} COMPONENT ${component})
endforeach()

# Installs the manual page `page` (a file NAME.SECTION, where @PROJECT_VERSION@
# stands for the version) with `component`.
function(quon_install_manual_page page component)
  get_filename_component(name ${page} NAME)
  string(REGEX MATCH "[0-9]$" section ${name})
  configure_file(${page} ${PROJECT_BINARY_DIR}/man/${name} @ONLY)
  quon_gzip(${PROJECT_BINARY_DIR}/man/${name} ${PROJECT_BINARY_DIR}/man/${name}.gz)
  install(FILES ${PROJECT_BINARY_DIR}/man/${name}.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()

# The target that makes them, once every page is declared (at the end of
# cmake/Install.cmake).
function(quon_package_files_target)
  get_property(files GLOBAL PROPERTY QUON_GZIPPED)
  add_custom_target(quon-package-files ALL DEPENDS ${files})
endfunction()
