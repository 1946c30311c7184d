# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads, so
# that std::thread and std::mutex work). Programs are linked fully static
# (see velq_flags.cmake); tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELQ_MINGW_PREFIX x86_64-w64-mingw32)
foreach(tool gcc-posix g++-posix windres)
  if(NOT EXISTS /usr/bin/${VELQ_MINGW_PREFIX}-${tool})
    message(FATAL_ERROR "/usr/bin/${VELQ_MINGW_PREFIX}-${tool} is missing: run scripts/setup.sh")
  endif()
endforeach()
set(CMAKE_C_COMPILER /usr/bin/${VELQ_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/${VELQ_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER /usr/bin/${VELQ_MINGW_PREFIX}-windres)

# Headers and libraries come from the mingw-w64 sysroot only, never from the
# build machine's /usr/include or /usr/lib; programs run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${VELQ_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest starts the Windows test programs through wine; the caller sets
# WINEPREFIX and WINEDEBUG (scripts/wine-env.sh).
if(NOT EXISTS /usr/lib/wine/wine64)
  message(WARNING "/usr/lib/wine/wine64 is missing: the Windows tests cannot run (run scripts/setup.sh)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
