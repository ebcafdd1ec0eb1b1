# qv_add_test(<target> SOURCES ... LIBS ... [INTERNALS <lib>...] [LABELS ...])
# One gtest binary per folder, run by CTest in shards (cmake/QvTestShards.cmake: a binary with more cases gets more
# shards), each shard a CTest test carrying LABELS and a time-out above its longest honest run. Every test links the
# shared test support (tests/support) and prints status codes by name (tests/support/StatusPrinters.h). INTERNALS
# gives the tests the private headers of the libraries they test (qv_publish PRIVATE_FOLDER).

# Cases per shard, and the most shards a binary gets: few enough processes that start-up and shared fixtures cost
# little, enough shards that a binary of long end-to-end cases is spread over the cores.
set(QV_TEST_CASES_PER_SHARD 10)
set(QV_TEST_MAX_SHARDS 8)
# A shard's time-out, above its longest honest run on a loaded machine: a hang fails with the shard's name and
# output instead of holding CI up. Longer under the sanitizers.
set(QV_TEST_TIMEOUT 900)
if(QV_SANITIZE STREQUAL "address")
  math(EXPR QV_TEST_TIMEOUT "${QV_TEST_TIMEOUT} * 2")
elseif(QV_SANITIZE STREQUAL "thread")
  math(EXPR QV_TEST_TIMEOUT "${QV_TEST_TIMEOUT} * 3")
endif()

function(qv_add_test target)
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;INTERNALS;LABELS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${target} PRIVATE ${T_LIBS} qv_test_support GTest::gtest GTest::gtest_main Threads::Threads)
  # Status codes by name in every failure message; in every source of the binary, so that each comparison of a
  # status enum is printed the same way throughout it.
  target_compile_options(${target} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/support/StatusPrinters.h)
  foreach(lib IN LISTS T_INTERNALS)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${lib},QV_PRIVATE_INCLUDE>)
  endforeach()
  # After each link the binary lists its cases and the shards' CTest file is written anew (as gtest_discover_tests
  # does for one test per case); CTest reads it through the include file, or reports the binary as not built.
  set(shards_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_shards.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  string(REPLACE ";" "," labels "${T_LABELS}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_TARGET=${target} -D TEST_EXECUTABLE=$<TARGET_FILE:${target}>
            -D CTEST_FILE=${shards_file} -D CASES_PER_SHARD=${QV_TEST_CASES_PER_SHARD}
            -D MAX_SHARDS=${QV_TEST_MAX_SHARDS} -D TIMEOUT=${QV_TEST_TIMEOUT} -D LABELS=${labels}
            -P ${PROJECT_SOURCE_DIR}/cmake/QvTestShards.cmake
    BYPRODUCTS ${shards_file}
    VERBATIM)
  file(WRITE "${include_file}"
    "if(EXISTS [=[${shards_file}]=])\n  include([=[${shards_file}]=])\n"
    "else()\n  add_test([=[${target}_NOT_BUILT]=] [=[${target}_NOT_BUILT]=])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
