# Warnings for our own targets only; third-party headers come in as system includes. They are errors with
# TARNHOLD_WERROR (scripts/test and .ci/run turn it on), so a user's build does not fail on a compiler's false
# warning in a configuration we do not test.
function(tarnhold_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
  if(TARNHOLD_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Precompiles the given headers for the target's files, with clang only: there it pays, while g++'s precompiled
# GoogleTest (115 MB) or Qt Widgets (355 MB) loads about as slowly as the headers parse.
function(tarnhold_precompile target)
  if(TARNHOLD_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_precompile_headers(${target} PRIVATE ${ARGN})
    # Without this, ccache cannot reuse what clang compiled with a precompiled header.
    if(CMAKE_CXX_COMPILER_LAUNCHER)
      target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
  endif()
endfunction()

# Qt's headers that most of the application's files include, precompiled with clang.
set(TARNHOLD_QT_PRECOMPILE <QApplication> <QHBoxLayout> <QLabel> <QPushButton> <QTimer> <QVBoxLayout> <QWidget>)

# Settings for code that only tests or shows the product (test executables, the gallery): its own files build for
# debugging (-Og) also in optimized builds, which makes them a third cheaper to compile, while the code under test
# keeps the build type's optimization.
function(tarnhold_tool_settings target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)
endfunction()

# Settings for a test executable: those above, and GoogleTest's headers precompiled (with clang), together with
# PRECOMPILE (Qt's, for instance).
function(tarnhold_test_settings target)
  cmake_parse_arguments(S "" "" "PRECOMPILE" ${ARGN})
  tarnhold_tool_settings(${target})
  tarnhold_precompile(${target} <gmock/gmock.h> <gtest/gtest.h> ${S_PRECOMPILE})
endfunction()

# One GoogleTest executable per area, every test registered with CTest under the given labels, with one
# environment variable (NAME=VALUE) when given: paths the tests read go there rather than onto the compile
# command, where they would keep a build in another checkout from reusing cached objects.
function(tarnhold_test name)
  cmake_parse_arguments(T "" "ENVIRONMENT" "SOURCES;LIBS;LABELS;PRECOMPILE" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  tarnhold_warnings(${name})
  tarnhold_test_settings(${name} PRECOMPILE ${T_PRECOMPILE})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(environment)
  if(T_ENVIRONMENT)
    set(environment ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS "${T_LABELS}" ${environment} DISCOVERY_TIMEOUT 60)
endfunction()
