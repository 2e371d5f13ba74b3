# Writes CTEST_FILE: one add_test per suite that TEST_EXECUTABLE lists, named
# "<folder>:<suite>" (the executable's name without "test_") and run with a filter on the suite.
# Called after each build of a test executable by castelon_discover_suites.
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()
string(REGEX REPLACE "^test_" "" folder "${TEST_TARGET}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with a dot (typed suites add a comment).
  if(NOT line MATCHES "^([^ ]+)\\.( .*)?$")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  if(NOT suite MATCHES "^DISABLED_")
    string(APPEND script "add_test([=[${folder}:${suite}]=] [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${suite}.*]=])\n")
    # tests/TestMain.cpp: every test of the suite skipped itself.
    string(APPEND script "set_tests_properties([=[${folder}:${suite}]=] PROPERTIES SKIP_RETURN_CODE 77)\n")
    if(TEST_ENVIRONMENT)
      string(APPEND script "set_tests_properties([=[${folder}:${suite}]=] PROPERTIES ENVIRONMENT [=[${TEST_ENVIRONMENT}]=])\n")
    endif()
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
