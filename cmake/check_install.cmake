# cmake -DBUILD_DIR=<build> -DPREFIX=<dir> -DPROGRAMS_FILE=<file>
# [-DOBJCOPY=<objcopy>] -P check_install.cmake: installs the build into a
# fresh PREFIX as a user would (`cmake --install`) and fails unless bin/
# holds exactly the programs made for users (PROGRAMS_FILE lists the build's
# files, one a line), each installed once and each the build's own file:
# the same image once the debugging information is taken off both (the
# installed copy carries a link to its debugging file instead). No
# installed program may name the build tree, as a test build of a program
# does (the addresses of its fixtures).
cmake_minimum_required(VERSION 3.25)
# objcopy stamps a Windows image with the time it wrote it (and a checksum
# over that): both images get one fixed time, or two copies made a second
# apart would differ.
set(ENV{SOURCE_DATE_EPOCH} 0)
file(STRINGS "${PROGRAMS_FILE}" PROGRAMS)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DESTDIR
                        "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${log}")
endif()

set(failures "")
# A file installed twice shows as two lines of one path.
string(REGEX MATCHALL "(Installing|Up-to-date): [^\n]*" installed_lines "${log}")
list(TRANSFORM installed_lines REPLACE "^[^:]*: ${PREFIX}/" "")
set(seen "")
foreach(path IN LISTS installed_lines)
  if(path IN_LIST seen)
    string(APPEND failures "\n  ${path} is installed twice (the last copy stays)")
  endif()
  list(APPEND seen "${path}")
endforeach()
set(expected_names "")
foreach(program IN LISTS PROGRAMS)
  get_filename_component(name "${program}" NAME)
  list(APPEND expected_names "${name}")
  set(installed "${PREFIX}/bin/${name}")
  if(NOT EXISTS "${installed}")
    string(APPEND failures "\n  bin/${name} is not installed")
    continue()
  endif()
  if(OBJCOPY)
    set(built_image "${PREFIX}/check/${name}.built")
    set(installed_image "${PREFIX}/check/${name}.installed")
    file(MAKE_DIRECTORY "${PREFIX}/check")
    execute_process(COMMAND "${OBJCOPY}" --strip-all "${program}" "${built_image}"
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND "${OBJCOPY}" --remove-section=.gnu_debuglink "${installed}"
                            "${installed_image}"
                    COMMAND_ERROR_IS_FATAL ANY)
  else()
    set(built_image "${program}")
    set(installed_image "${installed}")
  endif()
  file(SHA256 "${built_image}" built_digest)
  file(SHA256 "${installed_image}" installed_digest)
  if(NOT built_digest STREQUAL installed_digest)
    string(APPEND failures "\n  bin/${name} is not the build's ${program}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}/check")

file(GLOB installed_names RELATIVE "${PREFIX}/bin" "${PREFIX}/bin/*")
list(REMOVE_ITEM installed_names .debug)
foreach(name IN LISTS installed_names)
  if(NOT name IN_LIST expected_names)
    string(APPEND failures "\n  bin/${name} is installed but is no program made for users")
  endif()
endforeach()

# The debugging files do name it (the compile directory): only the programs
# are read.
string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" build_dir_pattern "${BUILD_DIR}/")
foreach(name IN LISTS installed_names)
  file(STRINGS "${PREFIX}/bin/${name}" build_paths LIMIT_COUNT 1 REGEX "${build_dir_pattern}")
  if(build_paths)
    string(APPEND failures "\n  bin/${name} names the build tree: ${build_paths}")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "the installed programs are not the build's programs for users:${failures}")
endif()
list(LENGTH PROGRAMS count)
message(STATUS "${count} programs installed, each the build's own: ${expected_names}")
