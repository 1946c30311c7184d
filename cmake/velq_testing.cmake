# GoogleTest built from Debian's sources, so that the mingw-w64 build gets it
# too, and the helper that declares a test program.

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# velq_gtest(name SOURCES ... [LIBS ...]): a unit-test program. Each test case
# is its own CTest test on the native build; the cross build runs the whole
# program under its emulator (wine) as one CTest test, which is far faster
# than starting wine once per case.
function(velq_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE velq_options ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  target_link_options(${name} PRIVATE ${VELQ_EXE_LINK_OPTIONS})
  target_compile_definitions(${name} PRIVATE
    VELQ_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELQ_TEST_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
