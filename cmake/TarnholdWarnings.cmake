# Warnings for our own targets only; third-party headers come in as system includes. They are errors with
# TARNHOLD_WERROR (scripts/test and .ci/run turn it on), so a user's build does not fail on a compiler's false
# warning in a configuration we do not test.
function(tarnhold_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
  if(TARNHOLD_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Settings for a test executable. Its own files build for debugging (-Og) also in optimized builds: that makes
# them a third cheaper to compile, and the code under test keeps the build type's optimization. GoogleTest's
# headers are precompiled where that pays: with clang, or together with further headers (PRECOMPILE, Qt's for
# instance). With g++ alone the precompiled gtest is 115 MB per executable and loads about as slowly as it parses.
function(tarnhold_test_settings target)
  cmake_parse_arguments(S "" "" "PRECOMPILE" ${ARGN})
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)
  if(TARNHOLD_PCH AND (S_PRECOMPILE OR CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_precompile_headers(${target} PRIVATE <gmock/gmock.h> <gtest/gtest.h> ${S_PRECOMPILE})
    # Without this, ccache cannot reuse what clang compiled with a precompiled header.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_COMPILER_LAUNCHER)
      target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
  endif()
endfunction()

# One GoogleTest executable per area, every test registered with CTest under the given labels.
function(tarnhold_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;PRECOMPILE" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  tarnhold_warnings(${name})
  tarnhold_test_settings(${name} PRECOMPILE ${T_PRECOMPILE})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} PROPERTIES LABELS "${T_LABELS}" DISCOVERY_TIMEOUT 60)
endfunction()
