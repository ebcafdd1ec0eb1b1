# Run after each link of a test binary (qv_add_test): counts the binary's cases and writes the CTest file that runs
# it in shards, one CTest test per shard, each a process of its own (googletest's GTEST_TOTAL_SHARDS and
# GTEST_SHARD_INDEX choose its cases). The more cases, the more shards, so that CTest spreads a long binary over
# the cores while the cases of a shard share one process and its fixtures.
#
# -D TEST_TARGET, TEST_EXECUTABLE, CTEST_FILE, CASES_PER_SHARD, MAX_SHARDS, TIMEOUT, LABELS (a list joined by ",")
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}${listing_errors}")
endif()

# A case is a line indented under its suite: "  Name" or "  Name/0  # GetParam() = ...".
string(REGEX MATCHALL "\n  [^\n]+" cases "\n${listing}")
list(LENGTH cases count)
math(EXPR shards "(${count} + ${CASES_PER_SHARD} - 1) / ${CASES_PER_SHARD}")
if(shards GREATER MAX_SHARDS)
  set(shards ${MAX_SHARDS})
endif()
if(shards LESS 1)
  set(shards 1)
endif()

string(REPLACE "," ";" labels "${LABELS}")
set(text "# Made by cmake/QvTestShards.cmake: ${count} cases of ${TEST_TARGET} in ${shards} shards.\n")
math(EXPR last "${shards} - 1")
foreach(index RANGE ${last})
  math(EXPR number "${index} + 1")
  set(name "${TEST_TARGET}/${number}of${shards}")
  string(APPEND text "add_test([=[${name}]=] [=[${TEST_EXECUTABLE}]=])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES TIMEOUT ${TIMEOUT}\n"
    "  ENVIRONMENT [=[GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}]=]")
  if(labels)
    string(APPEND text " LABELS [=[${labels}]=]")
  endif()
  string(APPEND text ")\n")
endforeach()

file(WRITE "${CTEST_FILE}" "${text}")
