# qv_add_test(<target> SOURCES ... LIBS ... [INTERNALS <lib>...] [LABELS ...])
# One gtest binary per folder; every case becomes its own CTest test carrying LABELS. Every test links the shared
# test support (tests/support) and prints status codes by name (tests/support/StatusPrinters.h). INTERNALS gives
# the tests the private headers of the libraries they test (qv_publish PRIVATE_FOLDER).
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
  set(props TIMEOUT 300)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
