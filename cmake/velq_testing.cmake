# GoogleTest built from Debian's sources, so that the mingw-w64 build gets it
# too, and the helper that declares a test program.

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# Its sources meet GCC 12's false positive in libstdc++ too (velq_flags.cmake).
foreach(target gtest gtest_main gmock gmock_main)
  target_compile_options(${target} PRIVATE ${VELQ_LIBSTDCXX_QUIET})
endforeach()
include(GoogleTest)

# The test programs' precompiled headers: the common ones and GoogleTest's.
if(VELQ_PRECOMPILED_HEADERS)
  add_library(velq_pch_test OBJECT ${velq_pch_donor_source})
  target_link_libraries(velq_pch_test PRIVATE velq_options GTest::gmock)
  target_precompile_headers(velq_pch_test PRIVATE
    ${VELQ_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
endif()

# The cross build's tests run under wine, in a prefix of the build's own
# (never the user's ~/.wine), made by a set-up test that the others require
# through scripts/wine-env.sh, which gives the environment they run with.
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(VELQ_WINE_ENVIRONMENT
    WINEPREFIX=${PROJECT_BINARY_DIR}/wineprefix
    WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=)
  add_test(NAME wine_prefix
           COMMAND bash -c [[source "$0" "$1"]] ${PROJECT_SOURCE_DIR}/scripts/wine-env.sh
                   ${PROJECT_BINARY_DIR})
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 600)
  # Paths handed to the test programs: wine sees the build machine's root
  # as drive Z:, and a path without a drive would be relative to whatever
  # drive is current.
  set(VELQ_TEST_PATH_PREFIX "Z:")
else()
  set(VELQ_TEST_PATH_PREFIX "")
endif()

# velq_gtest(name SOURCES ... [LIBS ...]): a unit-test program, linked with the
# shared test support (tests/support). Each test case
# is its own CTest test on the native build; the cross build runs the whole
# program under its emulator (wine) as one CTest test, which is far faster
# than starting wine once per case.
function(velq_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE velq_options ${ARG_LIBS} velq_test_support GTest::gmock
                        GTest::gtest_main)
  target_link_options(${name} PRIVATE ${VELQ_TEST_LINK_OPTIONS})
  velq_precompiled(${name} TEST)
  target_compile_definitions(${name} PRIVATE
    VELQ_TEST_SOURCE_DIR="${VELQ_TEST_PATH_PREFIX}${PROJECT_SOURCE_DIR}"
    VELQ_TEST_BINARY_DIR="${VELQ_TEST_PATH_PREFIX}${PROJECT_BINARY_DIR}")
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    if(CMAKE_CROSSCOMPILING_EMULATOR)
      set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${VELQ_WINE_ENVIRONMENT}" FIXTURES_REQUIRED wine_prefix)
    endif()
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
  endif()
endfunction()

# Where scripts/setup.sh puts the test inputs it downloads (the same
# default), outside the repository: OCaml's npm source releases, a PowerShell
# parser. Tests that need them skip when they are absent.
if(NOT "$ENV{VELQ_TEST_INPUTS_DIR}" STREQUAL "")
  set(velq_default_inputs "$ENV{VELQ_TEST_INPUTS_DIR}")
elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(velq_default_inputs "$ENV{XDG_CACHE_HOME}/velq-test-inputs")
else()
  set(velq_default_inputs "$ENV{HOME}/.cache/velq-test-inputs")
endif()
set(VELQ_TEST_INPUTS_DIR "${velq_default_inputs}" CACHE PATH
    "Where scripts/setup.sh puts the test inputs it downloads")

# Where the one real compiler build of the tests leaves its installation
# (the fixture system_compiler, made by e2e.compiler_first_use).
set(VELQ_SYSTEM_COMPILER_DIR ${PROJECT_BINARY_DIR}/tests/system-compiler)
