# Read by CTest before it runs the tests. Each test suite of a test program becomes one CTest test that runs the
# suite's tests in one process: a process for every single test spent most of the sanitizer suites' time starting
# and ending programs. A program that cannot list its tests gives one failing test that shows why.
function(vantor2_add_test_suites program folder label environment)
  get_filename_component(name "${program}" NAME)
  execute_process(COMMAND "${program}" --gtest_list_tests WORKING_DIRECTORY "${folder}" TIMEOUT 120
                  OUTPUT_VARIABLE listing ERROR_QUIET RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    add_test("${name}.cannot_list_its_tests" "${program}" --gtest_list_tests)
    return()
  endif()
  # A suite's line is its name and a dot (parameterised ones with their instance's prefix); its tests' lines are
  # indented.
  string(REGEX MATCHALL "(^|\n)[A-Za-z_0-9/]+\\." suites "${listing}")
  foreach(suite IN LISTS suites)
    string(REGEX REPLACE "^\n|\\.$" "" suite "${suite}")
    add_test("${suite}" "${program}" "--gtest_filter=${suite}.*")
    set_tests_properties("${suite}" PROPERTIES WORKING_DIRECTORY "${folder}")
    if(label)
      set_tests_properties("${suite}" PROPERTIES LABELS "${label}")
    endif()
    if(environment)
      set_tests_properties("${suite}" PROPERTIES ENVIRONMENT "${environment}")
    endif()
  endforeach()
endfunction()
