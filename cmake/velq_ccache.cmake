# A compiler cache (Debian's ccache) wherever one is installed: a build of
# sources that another build has compiled, in this clone or in another one
# on the same machine, takes the objects from the cache. Paths below the
# source tree are hashed relative to it; files that include the
# precompiled headers are cached too. VELQ_CCACHE=OFF builds without it.
find_program(VELQ_CCACHE_PROGRAM ccache)
option(VELQ_CCACHE "Compile through ccache where it is installed" ON)
if(VELQ_CCACHE AND VELQ_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(velq_ccache_launcher
    ${CMAKE_COMMAND} -E env
    CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
    CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=pch_defines,time_macros
    ${VELQ_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${velq_ccache_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${velq_ccache_launcher})
endif()
