# Shared helpers for the folder, test and benchmark CMake files.

# The programs and the benchmarks that time them allocate through mimalloc (it replaces malloc and
# new): loading a chapter builds thousands of small objects, and glibc's allocator costs most of
# that time. Sanitized and fuzz builds keep the sanitizer's own allocator.
option(NARRIO_MIMALLOC "Link the programs and benchmarks with mimalloc (not in sanitized or fuzz builds)" ON)
set(NARRIO_WITH_MIMALLOC OFF)
if(NARRIO_MIMALLOC AND NOT NARRIO_SANITIZE AND NOT NARRIO_FUZZ)
  find_package(mimalloc 2.0 REQUIRED)
  set(NARRIO_WITH_MIMALLOC ON)
endif()

# narrio_link_allocator(<target>...): the targets that exist get the allocator.
function(narrio_link_allocator)
  if(NOT NARRIO_WITH_MIMALLOC)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      target_link_libraries(${target} PRIVATE mimalloc)
    endif()
  endforeach()
endfunction()

# narrio_link_program_allocator(<target>...): the same for programs users run. mimalloc's own `new`
# aborts when memory runs out; theirs raises std::bad_alloc, as the standard's, so that the
# program's error path runs (benchmarks may count allocations with a `new` of their own).
function(narrio_link_program_allocator)
  narrio_link_allocator(${ARGN})
  if(NOT NARRIO_WITH_MIMALLOC)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/allocator_new.cpp)
    endif()
  endforeach()
endfunction()

# The programs are defined in their folders; they get the allocator once every folder is read.
cmake_language(DEFER CALL narrio_link_program_allocator
  narrio narrio-loopback narrio-data narrio-client narrio-make-demo)
cmake_language(DEFER CALL narrio_link_allocator narrio-bench-chapter)

# narrio_add_tests(<folder> SOURCES ... [LIBS ...])
# One GoogleTest binary per folder, its tests labelled with the folder name.
function(narrio_add_tests folder)
  cmake_parse_arguments(ARG "" "ENVIRONMENT" "SOURCES;LIBS" ${ARGN})
  set(target ${folder}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${folder} narrio_test_common ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    NARRIO_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data/${folder}"
    NARRIO_SHARED_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/../shared/testdata")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${folder} ENVIRONMENT "${ARG_ENVIRONMENT}"
    TEST_PREFIX "${folder}.")
endfunction()

# narrio_add_benchmark(<folder> <name> SOURCES ... [LIBS ...])
# Registers the benchmark with ctest too, run once and briefly, so that none rots.
function(narrio_add_benchmark folder name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(target ${name}_bench)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${folder} ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
  narrio_link_allocator(${target})
  add_test(NAME bench.${name} COMMAND ${target} --benchmark_min_time=0.001)
  set_tests_properties(bench.${name} PROPERTIES LABELS bench)
endfunction()
