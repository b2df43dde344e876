# SPDX-License-Identifier: MIT
# quon_standard_library_first(target): the executable `target` needs the C++
# library before libquon. The dynamic loader looks every symbol up in the
# objects of a program in the order the executable needs them, and nearly
# all its lookups at start are the C++ library's own (its vtables and
# typeinfo, about 1,700 of them): with libquon ahead, each of those passes
# over libquon first. Neither defines a name of the other (libquon exports
# only the framework's names), so every symbol binds where it did. Only for
# libstdc++, whose library is named so; nothing changes with another.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)

set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles("#include <cstddef>
#ifndef __GLIBCXX__
#error not libstdc++
#endif
int main() { return 0; }" QUON_WITH_LIBSTDCXX)
unset(CMAKE_REQUIRED_QUIET)

function(quon_standard_library_first target)
  if(QUON_WITH_LIBSTDCXX)
    # Link options come before the objects and libraries, so it is needed
    # first; recorded even where the toolchain drops unused libraries.
    target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed" -lstdc++
                        "LINKER:--pop-state")
  endif()
endfunction()
