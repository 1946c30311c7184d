# The fuzz build (VELQ_FUZZ): every project library is compiled with
# libFuzzer's coverage instrumentation, AddressSanitizer and
# UndefinedBehaviorSanitizer, and the targets under fuzz/ link libFuzzer's
# driver. Needs clang 16 or later (scripts/fuzz.sh configures it).

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "VELQ_FUZZ needs clang 16 or later (libFuzzer): configure with "
                      "CMAKE_CXX_COMPILER=clang++-16, as scripts/fuzz.sh does")
endif()
if(WIN32)
  message(FATAL_ERROR "VELQ_FUZZ builds for the build machine only")
endif()

# Any report of a sanitizer ends the run, so that the fuzzer keeps the input.
set(VELQ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all)
target_compile_options(velq_options INTERFACE
  ${VELQ_SANITIZERS} -fsanitize=fuzzer-no-link -fno-omit-frame-pointer)
target_link_options(velq_options INTERFACE ${VELQ_SANITIZERS})

# libstdc++ 12 offers std::expected only when __cpp_concepts announces
# conditionally trivial special members (which <expected> relies on). Clang
# implements them from version 16 on but announces them only from 19.
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  target_compile_options(velq_options INTERFACE
    -Wno-macro-redefined -D__cpp_concepts=202002L)
endif()

# The sanitizers' run-time libraries cannot be linked statically.
set(VELQ_EXE_LINK_OPTIONS "")
