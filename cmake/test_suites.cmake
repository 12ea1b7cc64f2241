# Helpers for the test suites of both trees.

# Registers the GoogleTest cases of `target` with ctest; further arguments
# (TEST_PREFIX, PROPERTIES ...) go to gtest_discover_tests. The Win32 tree
# cannot run its programs while it builds them, so there the cases are
# listed through Wine when ctest runs.
function(pbo_discover_tests target)
  if(WIN32)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 ${ARGN})
  else()
    gtest_discover_tests(${target} ${ARGN})
  endif()
endfunction()

# A GoogleTest program of the sources after SOURCES, linked with the
# libraries after LIBRARIES, the test support library and the warnings,
# and registered with ctest (DISCOVER: arguments for pbo_discover_tests).
# Without MAIN the program brings its own main().
function(pbo_add_test_program target)
  cmake_parse_arguments(arg "MAIN" "" "SOURCES;LIBRARIES;DISCOVER" ${ARGN})
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "pbo_add_test_program(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${target} ${arg_SOURCES})
  set(gtest GTest::gtest)
  if(arg_MAIN)
    set(gtest GTest::gtest_main)
  endif()
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} pbo_test_support ${gtest} project_warnings)
  pbo_discover_tests(${target} ${arg_DISCOVER})
endfunction()

# Copies pbokit.dll beside the program `target`, where LoadLibraryA finds it
# by name, again whenever the library is rebuilt.
function(pbo_library_beside target)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/pbokit.dll)
  add_custom_command(OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:pbokit> ${copy}
    DEPENDS pbokit $<TARGET_FILE:pbokit>
    VERBATIM)
  add_custom_target(${target}_library ALL DEPENDS ${copy})
  add_dependencies(${target} ${target}_library)
endfunction()
