# Fails when core_tests holds a test that no file's filter names: such a test
# would never run under CTest. Run by CTest as
#   cmake -DPROGRAM=core_tests -DFILTER=a:b:c -P unregistered_tests.cmake
execute_process(COMMAND ${PROGRAM} --gtest_list_tests "--gtest_filter=-${FILTER}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${code}):\n${listing}")
endif()
# Test names are the indented lines; suites stand at the start of a line.
string(REGEX MATCHALL "\n  [^\n]+" unnamed "\n${listing}")
if(unnamed)
  message(FATAL_ERROR "tests that no CTest entry runs:\n${listing}")
endif()
message(STATUS "every test of ${PROGRAM} has its CTest entry")
