# SPDX-License-Identifier: MIT
# Builds everything after the project() that includes it with clang's
# AddressSanitizer (LeakSanitizer included) and UndefinedBehaviorSanitizer,
# any report fatal. The sanitizer runtime is linked as a shared library, so
# that plug-in modules linked with --no-undefined find its symbols, and its
# folder goes into every rpath.
#
# Used by the `sanitize` preset as CMAKE_PROJECT_INCLUDE, and by the fuzz
# build, which first sets QUON_SANITIZE_EXTRA_COMPILE_OPTIONS to
# -fsanitize=fuzzer-no-link for coverage and QUON_SANITIZE_STATIC_RUNTIME.
include_guard(GLOBAL)

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The sanitizer build needs clang++: set CMAKE_CXX_COMPILER=clang++")
endif()

add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer ${QUON_SANITIZE_EXTRA_COMPILE_OPTIONS})

# libFuzzer's programs need the runtime linked in statically (it must come
# before libstdc++); they load no plug-in module.
if(QUON_SANITIZE_STATIC_RUNTIME)
  add_link_options(-fsanitize=address,undefined)
  return()
endif()

execute_process(
  COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so
  OUTPUT_VARIABLE QUON_SANITIZER_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${QUON_SANITIZER_RUNTIME}" OR NOT EXISTS "${QUON_SANITIZER_RUNTIME}")
  message(FATAL_ERROR "clang's AddressSanitizer runtime is missing (Debian: libclang-rt-dev)")
endif()
get_filename_component(QUON_SANITIZER_RUNTIME_DIR ${QUON_SANITIZER_RUNTIME} DIRECTORY)
add_link_options(-fsanitize=address,undefined -shared-libsan
                 -Wl,-rpath,${QUON_SANITIZER_RUNTIME_DIR})
