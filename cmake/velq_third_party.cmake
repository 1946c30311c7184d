# Header-only libraries from Debian (fmt, CLI11) made visible to the
# mingw-w64 build without exposing the host's /usr/include to the cross
# compiler: a private include directory holds links to them. The native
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
    file(CREATE_LINK /usr/include/${dir} ${VELQ_THIRD_PARTY_INCLUDE}/${dir} SYMBOLIC)
  endforeach()
  target_include_directories(velq_options SYSTEM INTERFACE ${VELQ_THIRD_PARTY_INCLUDE})
endif()

if(NOT WIN32)
  find_library(VELQ_LIBMD NAMES libmd.a md REQUIRED)
endif()
