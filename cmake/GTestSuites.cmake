# Registers one CTest test per GoogleTest suite of a test program, found when ctest runs
# (the program lists its tests). A process per suite instead of per test: each start of a
# test program costs far more than most tests (Qt, fonts, and under the sanitizers the
# loader and shadow memory), and a suite's tests already share their fixture.
# Run by ctest through the folder's TEST_INCLUDE_FILES: see kelmar_add_test_suites in
# cmake/KelmarTargets.cmake.

# The measured cost of the slowest suites (tests/suite-costs.txt): ctest starts the costly
# ones first, so that a long suite does not begin last and keep the whole run waiting on a
# machine that has no timings of its own yet. A suite not listed starts in its turn.
function(kelmar_read_suite_costs costs_file)
  if(DEFINED KELMAR_SUITE_COSTS_READ OR NOT EXISTS "${costs_file}")
    return()
  endif()
  set(KELMAR_SUITE_COSTS_READ ON PARENT_SCOPE)
  file(STRINGS "${costs_file}" lines REGEX "^[^#].* [0-9]+$")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+) +([0-9]+)$")
      set("KELMAR_SUITE_COST_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

function(kelmar_add_gtest_suites program label working_directory timeout)
  execute_process(COMMAND "${program}" --gtest_list_tests
    WORKING_DIRECTORY "${working_directory}"
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
  if(NOT result EQUAL 0)
    # A program that cannot list its tests is one failing test that says why.
    string(REPLACE ";" "," errors "${errors}")
    add_test("${label}.ListingTests" /bin/sh -c "echo \"$1\" >&2; exit 1" sh
             "${program} could not list its tests (${result}): ${errors}")
    set_tests_properties("${label}.ListingTests" PROPERTIES LABELS "${label}")
    return()
  endif()
  # Only the names count. The comments that give a parameterised test's value may hold any
  # character, and an unmatched "[" or a ";" among them would keep CMake from splitting
  # the rest of the listing into lines: every suite listed after it would be lost.
  string(REGEX REPLACE "[ ]+#[^\n]*" "" listing "${listing}")
  string(REGEX REPLACE "[][;]" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # "Suite." or "Instance/Suite.  # TypeParam = …" opens a suite; its tests are indented.
    if(line MATCHES "^([^ #][^ ]*)\\.")
      set(suite "${CMAKE_MATCH_1}")
      add_test("${suite}" "${program}" "--gtest_filter=${suite}.*")
      set_tests_properties("${suite}" PROPERTIES WORKING_DIRECTORY "${working_directory}" TIMEOUT "${timeout}" LABELS "${label}")
      if(DEFINED "KELMAR_SUITE_COST_${suite}")
        set_tests_properties("${suite}" PROPERTIES COST "${KELMAR_SUITE_COST_${suite}}")
      endif()
    endif()
  endforeach()
endfunction()
