# Shared helpers for the folder, test and benchmark CMake files.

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
  add_test(NAME bench.${name} COMMAND ${target} --benchmark_min_time=0.001)
  set_tests_properties(bench.${name} PROPERTIES LABELS bench)
endfunction()
