# Header-only libraries from Debian (fmt, CLI11) made visible to both the
# native and the mingw-w64 build without exposing the host's /usr/include to
# the cross compiler: a private include directory holds links to them.

set(VELQ_THIRD_PARTY_INCLUDE ${PROJECT_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${VELQ_THIRD_PARTY_INCLUDE})
foreach(dir fmt CLI)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/setup.sh")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${VELQ_THIRD_PARTY_INCLUDE}/${dir} SYMBOLIC)
endforeach()
target_include_directories(velq_options SYSTEM INTERFACE ${VELQ_THIRD_PARTY_INCLUDE})

if(NOT WIN32)
  find_library(VELQ_LIBMD NAMES libmd.a md REQUIRED)
endif()
