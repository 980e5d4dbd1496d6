# Warnings for our own targets only; third-party headers come in as system includes. They are errors with
# TARNHOLD_WERROR (scripts/test and .ci/run turn it on), so a user's build does not fail on a compiler's false
# warning in a configuration we do not test.
function(tarnhold_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
  if(TARNHOLD_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# One GoogleTest executable per area, every test registered with CTest under the given labels.
# PRECOMPILE names further headers most of its files include (Qt's, say), precompiled with GoogleTest's.
function(tarnhold_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;PRECOMPILE" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  tarnhold_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(TARNHOLD_PCH)
    target_precompile_headers(${name} PRIVATE <gmock/gmock.h> <gtest/gtest.h> ${T_PRECOMPILE})
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS "${T_LABELS}" DISCOVERY_TIMEOUT 60)
endfunction()
