# Header-only libraries from Debian (fmt, CLI11) made visible to the
# mingw-w64 build without exposing the host's /usr/include to the cross
# compiler: a private include directory holds copies of them. Copies, not
# links: under wine a Unix link looks like the directory it leads to, and a
# Windows program that removes a tree holding the build directory would
# empty the host's own headers through it. The native
# build finds them where they are (which also keeps the precompiled headers
# alike from one clone to another, for the compiler cache).

foreach(dir fmt CLI)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/setup.sh")
  endif()
endforeach()
if(CMAKE_CROSSCOMPILING)
  set(VELQ_THIRD_PARTY_INCLUDE ${PROJECT_BINARY_DIR}/third_party/include)
  file(MAKE_DIRECTORY ${VELQ_THIRD_PARTY_INCLUDE})
  foreach(dir fmt CLI)
    # A link left by an older configuration would be written through.
    if(IS_SYMLINK ${VELQ_THIRD_PARTY_INCLUDE}/${dir})
      file(REMOVE ${VELQ_THIRD_PARTY_INCLUDE}/${dir})
    endif()
    file(COPY /usr/include/${dir} DESTINATION ${VELQ_THIRD_PARTY_INCLUDE})
  endforeach()
  target_include_directories(velq_options SYSTEM INTERFACE ${VELQ_THIRD_PARTY_INCLUDE})
endif()

if(NOT WIN32)
  find_library(VELQ_LIBMD NAMES libmd.a md REQUIRED)
endif()
