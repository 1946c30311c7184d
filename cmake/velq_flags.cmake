# Compiler flags of the project's own code and how programs are linked.

if(WIN32)
  set(VELQ_HOST_WINDOWS 1)
else()
  set(VELQ_HOST_WINDOWS 0)
endif()

# Every project target links this: warnings for our code only, and errors
# when VELQ_WARNINGS_AS_ERRORS is on.
add_library(velq_options INTERFACE)
target_compile_options(velq_options INTERFACE -Wall -Wextra)
if(VELQ_WARNINGS_AS_ERRORS)
  target_compile_options(velq_options INTERFACE -Werror)
endif()
target_compile_definitions(velq_options INTERFACE VELQ_HOST_WINDOWS=${VELQ_HOST_WINDOWS})
# fmt's compiled part, built once (src/common/fmt).
target_link_libraries(velq_options INTERFACE velq_fmt)
# One include root for the project's own headers: every include names the
# path below src/ (generated headers mirror the same layout).
target_include_directories(velq_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
if(WIN32)
  target_compile_definitions(velq_options INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
endif()

# Self-contained executables: no shared runtime beside them. The programs
# are linked fully static, which also makes them start faster (no dynamic
# loader), and the launcher starts in front of every tool. Test programs
# link only the C++ runtime statically: GoogleTest uses name resolution,
# which a static C library cannot offer.
# Programs keep the narrow main(argc, argv) entry (no -municode, which would
# ask for wmain): the platform layer reads the wide command line itself.
set(VELQ_EXE_LINK_OPTIONS -static)
if(WIN32)
  set(VELQ_TEST_LINK_OPTIONS -static)
else()
  set(VELQ_TEST_LINK_OPTIONS -static-libstdc++ -static-libgcc)
endif()

# Precompiled headers: the standard library headers and fmt that nearly
# every file includes (and GoogleTest for the test programs) are parsed once
# per build instead of once per file. A donor target makes each header set;
# every project target reuses one (velq_precompiled). GCC takes a
# precompiled header only where the macros it was made with are defined
# alike, so the donors carry nothing but the project's common flags. Off
# for clang (the fuzz build), which refuses one on any difference in the
# command line's macros.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(velq_pch_default ON)
else()
  set(velq_pch_default OFF)
endif()
option(VELQ_PRECOMPILED_HEADERS "Precompile the common headers" ${velq_pch_default})
set(VELQ_PCH_HEADERS
  <algorithm> <expected> <functional> <map> <memory> <optional> <string> <string_view>
  <utility> <variant> <vector> <fmt/format.h>)
if(VELQ_PRECOMPILED_HEADERS)
  set(velq_pch_donor_source ${PROJECT_BINARY_DIR}/velq_pch_donor.cpp)
  file(CONFIGURE OUTPUT ${velq_pch_donor_source} CONTENT "")
  add_library(velq_pch_lib OBJECT ${velq_pch_donor_source})
  target_link_libraries(velq_pch_lib PRIVATE velq_options)
  target_precompile_headers(velq_pch_lib PRIVATE ${VELQ_PCH_HEADERS})
endif()

# GCC 12's false positives inside libstdc++'s string code, which reach the
# code that inlines std::string operations (the Release build's -O3). They
# are silenced for GCC older than 13 only, so that a newer compiler still
# reports whatever it finds:
# - -Wrestrict in basic_string::_M_replace, at "literal" + std::string and
#   at short assignments (GCC bug 105329). VELQ_LIBSTDCXX_QUIET holds that
#   flag for every target that compiles with warnings, GoogleTest's own
#   sources included (velq_testing.cmake);
# - -Wstringop-overflow, -Wstringop-overread and -Warray-bounds in
#   char_traits' copies, which libstdc++ silences itself with
#   `#pragma GCC diagnostic` around char_traits.h. GCC 12 does not restore
#   that pragma state from a precompiled header, so with ours they are
#   printed for units that build strings; without precompiled headers they
#   stay on.
set(VELQ_LIBSTDCXX_QUIET "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  set(VELQ_LIBSTDCXX_QUIET -Wno-restrict)
  if(VELQ_PRECOMPILED_HEADERS)
    target_compile_options(velq_options INTERFACE
      -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds)
  endif()
endif()
target_compile_options(velq_options INTERFACE ${VELQ_LIBSTDCXX_QUIET})

# velq_precompiled(target [TEST]): the target reuses the common precompiled
# headers (with GoogleTest's for TEST).
function(velq_precompiled target)
  if(NOT VELQ_PRECOMPILED_HEADERS)
    return()
  endif()
  if(ARGV1 STREQUAL "TEST")
    target_precompile_headers(${target} REUSE_FROM velq_pch_test)
  else()
    target_precompile_headers(${target} REUSE_FROM velq_pch_lib)
  endif()
endfunction()

# velq_library(name SOURCES ... [LIBS ...]): a static project library.
function(velq_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC velq_options ${ARG_LIBS})
  velq_precompiled(${name})
endfunction()

# velq_folder_library(name [EXCLUDE file...] [SOURCES ...] [LIBS ...]
#                     [TEST program [TEST_SOURCES ...] [TEST_LIBS ...]])
# A source folder's library and its tests: every .cpp of the calling folder
# but its tests (*_test.cpp) and the EXCLUDEd files (program entries), with
# SOURCES (generated ones), makes the library `name` (velq_library); when
# the tests are built, the folder's *_test.cpp with TEST_SOURCES make the
# unit-test program TEST (velq_gtest), linked with the library and
# TEST_LIBS. Both reuse the precompiled headers as velq_library and
# velq_gtest arrange.
function(velq_folder_library name)
  cmake_parse_arguments(ARG "" "TEST" "EXCLUDE;SOURCES;LIBS;TEST_SOURCES;TEST_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  velq_library(${name} SOURCES ${sources} ${ARG_SOURCES} LIBS ${ARG_LIBS})
  if(VELQ_BUILD_TESTS AND ARG_TEST)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    if(tests)
      velq_gtest(${ARG_TEST} SOURCES ${tests} ${ARG_TEST_SOURCES} LIBS ${name} ${ARG_TEST_LIBS})
    endif()
  endif()
endfunction()

# velq_program(name [NO_INSTALL] OUTPUT_NAME out SOURCES ... [LIBS ...]): a
# program, installed unless it is a test build (NO_INSTALL). The global
# property VELQ_PROGRAMS lists them all (the install test picks those of
# src/, the programs made for users).
function(velq_program name)
  cmake_parse_arguments(ARG "NO_INSTALL" "OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_property(GLOBAL APPEND PROPERTY VELQ_PROGRAMS ${name})
  target_link_libraries(${name} PRIVATE velq_options ${ARG_LIBS})
  target_link_options(${name} PRIVATE ${VELQ_EXE_LINK_OPTIONS})
  velq_precompiled(${name})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  if(NOT ARG_NO_INSTALL)
    velq_install_program(${name})
  endif()
endfunction()

# Installed programs carry no debugging information: a program with it is
# many times larger, and under wine every start reads the whole image. The
# information goes to bin/.debug/<file>.debug instead, and the program names
# that file (a GNU debug link), where gdb looks for it. Each program is an
# install component of its own name.
function(velq_install_program name)
  install(TARGETS ${name} RUNTIME DESTINATION bin COMPONENT ${name})
  if(NOT CMAKE_OBJCOPY)
    message(WARNING "no objcopy: ${name} is installed with its debugging information")
    return()
  endif()
  set(program "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/$<TARGET_FILE_NAME:${name}>")
  set(debug_dir "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/.debug")
  set(debug "${debug_dir}/$<TARGET_FILE_NAME:${name}>.debug")
  install(CODE "
    file(MAKE_DIRECTORY \"${debug_dir}\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug \"${program}\" \"${debug}\"
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-all \"--add-gnu-debuglink=${debug}\"
                            \"${program}\"
                    COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"${debug}\")"
    COMPONENT ${name})
endfunction()
