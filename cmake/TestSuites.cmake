# castelon_discover_suites(<target> [ENVIRONMENT <VAR=value>])
# Registers one CTest test per GoogleTest suite of the executable, found after each build by
# cmake/ListTestSuites.cmake. A test process costs a start-up of the whole game library and, for
# most suites, a started game: one process a suite keeps that cost once per suite instead of once
# per test, while suites stay apart from each other.
function(castelon_discover_suites target)
  cmake_parse_arguments(ARG "" "ENVIRONMENT" "" ${ARGN})
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>" -D "TEST_TARGET=${target}"
            -D "TEST_ENVIRONMENT=${ARG_ENVIRONMENT}" -D "CTEST_FILE=${ctest_file}"
            -P "${CMAKE_SOURCE_DIR}/cmake/ListTestSuites.cmake"
    BYPRODUCTS "${ctest_file}"
    VERBATIM)
  file(WRITE "${include_file}"
    "if(EXISTS \"${ctest_file}\")\n"
    "  include(\"${ctest_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
