# SPDX-License-Identifier: MIT
# Links everything this project builds with its relative relocations packed
# (DT_RELR): the tables shrink to a few hundred bytes, so that the dynamic
# loader reads and the process maps less at every start. Used only when the
# linker accepts it and a program linked so runs here (the C library must
# know DT_RELR, which the linker then records as a versioned need).
include_guard(GLOBAL)
include(CheckCXXSourceRuns)

set(CMAKE_REQUIRED_LINK_OPTIONS "LINKER:-z,pack-relative-relocs")
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_runs("int main() { return 0; }" QUON_PACKED_RELATIVE_RELOCATIONS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
unset(CMAKE_REQUIRED_QUIET)
if(QUON_PACKED_RELATIVE_RELOCATIONS)
  add_link_options("LINKER:-z,pack-relative-relocs")
endif()
