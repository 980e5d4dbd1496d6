# Compiles through ccache when it is installed, so rebuilding a fresh build folder (a second .ci/run, a switch of
# branch) takes cached objects. Precompiled headers need the sloppiness below, or ccache would compile every test
# file that uses one.
if(TARNHOLD_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(TARNHOLD_CCACHE_PROGRAM ccache)
  if(TARNHOLD_CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros" ${TARNHOLD_CCACHE_PROGRAM})
  endif()
endif()

# __FILE__ (in GoogleTest's messages, for one) names a file of the checkout by its path from the checkout's top,
# not by an absolute path: a batch of files (a unity build) includes them by absolute path, and without this the
# same code built in another checkout would never be taken from the cache. ccache leaves the mapping itself out
# of what it hashes.
add_compile_options("-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
