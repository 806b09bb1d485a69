# Runs the include check (include_check.cmake) on a small source tree of two folders,
# "low" below "high", once per case, and fails unless each case ends as expected.
#   cmake -DCHECK=<include_check.cmake> -DWORK=<scratch folder> -P include_check_cases.cmake
cmake_minimum_required(VERSION 3.25)

foreach(variable IN ITEMS CHECK WORK)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "The include check cases need -D${variable}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/tree/low/low.h" "#pragma once\n")
file(WRITE "${WORK}/tree/low/low.cpp" "#include \"low/low.h\"\n")
file(WRITE "${WORK}/tree/low/reaches_up.cpp" "#include \"low/low.h\"\n  #  include \"high/high.h\"\n")
file(WRITE "${WORK}/tree/low/reaches_up_angled.cpp" "#include <high/high.h>\n")
file(WRITE "${WORK}/tree/low/climbs_up.cpp" "#include \"../high/high.h\"\n")
file(WRITE "${WORK}/tree/high/climbs_down.cpp" "#include \"../low/low.h\"\n#include <low/low.h>\n")
file(WRITE "${WORK}/tree/high/high.h" "#pragma once\n#include <vector>\n")
file(WRITE "${WORK}/tree/high/high.cpp" "#include \"high/high.h\"\n#include \"low/low.h\"\n#include \"support/helper.h\"\n")
file(WRITE "${WORK}/tree/tests/low_test.cpp" "#include \"low/low.h\"\n#include \"high/high.h\"\n")

# One target of the include graph: name, own folder, linked folders, sources.
function(graph_target result_variable name folder linked)
  set(text "set(KELMAR_TARGET_${name}_FOLDER \"${folder}\")\n")
  string(APPEND text "set(KELMAR_TARGET_${name}_LINKED ${linked})\n")
  string(APPEND text "set(KELMAR_TARGET_${name}_SOURCES ${ARGN})\n")
  set(${result_variable} "${text}" PARENT_SCOPE)
endfunction()

graph_target(low_target kelmar_low low "" low/low.h low/low.cpp)
graph_target(low_reaching_up kelmar_low low "" low/low.h low/low.cpp low/reaches_up.cpp)
graph_target(low_reaching_up_angled kelmar_low low "" low/low.h low/low.cpp low/reaches_up_angled.cpp)
graph_target(low_climbing_up kelmar_low low "" low/low.h low/low.cpp low/climbs_up.cpp)
graph_target(high_climbing_down kelmar_high high low high/high.h high/high.cpp high/climbs_down.cpp)
graph_target(high_target kelmar_high high low high/high.h high/high.cpp)
graph_target(high_unlinked kelmar_high high "" high/high.h high/high.cpp)
graph_target(low_test kelmar_tests_low "" low tests/low_test.cpp)
set(both "set(KELMAR_LAYER_FOLDERS low high)\n${low_target}${high_target}")
set(both_targets "set(KELMAR_CHECKED_TARGETS kelmar_low kelmar_high)\n")
set(layered "low:\nhigh: low\n")

# Each case: a name, the include graph, the layer table, and a regular expression the
# check's output must match (a pass names what it read; a fault names the file or folder).
set(case_names)
function(include_check_case name graph table expected)
  set(case_names ${case_names} ${name} PARENT_SCOPE)
  set(case_${name}_graph "${graph}" PARENT_SCOPE)
  set(case_${name}_table "${table}" PARENT_SCOPE)
  set(case_${name}_expected "${expected}" PARENT_SCOPE)
endfunction()

include_check_case(layered_tree_passes
  "${both}${both_targets}" "${layered}"
  "passed: 3 includes of source folders in 2 targets")
include_check_case(comments_and_blank_lines_are_ignored
  "${both}${both_targets}" "# the layers\n\nlow:   # nothing\n  high:  low  \n"
  "passed: 3 includes of source folders in 2 targets")
include_check_case(include_running_upward
  "set(KELMAR_LAYER_FOLDERS low high)\n${low_reaching_up}${high_target}${both_targets}" "${layered}"
  "low/reaches_up.cpp includes \"high/high.h\", but kelmar_low does not link kelmar_high\\.")
include_check_case(angled_include_running_upward
  "set(KELMAR_LAYER_FOLDERS low high)\n${low_reaching_up_angled}${high_target}${both_targets}" "${layered}"
  "low/reaches_up_angled.cpp includes \"high/high.h\", but kelmar_low does not link kelmar_high\\.")
include_check_case(relative_include_climbing_upward
  "set(KELMAR_LAYER_FOLDERS low high)\n${low_climbing_up}${high_target}${both_targets}" "${layered}"
  "low/climbs_up.cpp includes \"../high/high.h\", but kelmar_low does not link kelmar_high\\.")
include_check_case(angled_and_relative_includes_downward_pass
  "set(KELMAR_LAYER_FOLDERS low high)\n${low_target}${high_climbing_down}${both_targets}" "${layered}"
  "passed: 5 includes of source folders in 2 targets")
include_check_case(test_program_includes_a_folder_it_does_not_link
  "${both}${low_test}set(KELMAR_CHECKED_TARGETS kelmar_low kelmar_high kelmar_tests_low)\n" "${layered}"
  "tests/low_test.cpp includes \"high/high.h\", but kelmar_tests_low does not link kelmar_high\\.")
include_check_case(folder_include_without_link
  "set(KELMAR_LAYER_FOLDERS low high)\n${low_target}${high_unlinked}${both_targets}" "${layered}"
  "kelmar_high links the folders \"\", but the layer table lets high include \"low\"\\.")
include_check_case(link_the_table_does_not_allow
  "${both}${both_targets}" "low:\nhigh:\n"
  "kelmar_high links the folders \"low\", but the layer table lets high include \"\"\\.")
include_check_case(table_lets_a_folder_include_one_above_it
  "${both}${both_targets}" "low: high\nhigh: low\n"
  "The layer table lets low include high, which is not a folder below it\\.")
include_check_case(table_in_another_order_than_the_build
  "set(KELMAR_LAYER_FOLDERS high low)\n${low_target}${high_target}${both_targets}" "${layered}"
  "lists the folders \"low high\", but the build has \"high low\"")
include_check_case(table_line_without_a_colon
  "${both}${both_targets}" "low\nhigh: low\n"
  "has a line that is not \"folder: folders\": low")

set(failures)
foreach(name IN LISTS case_names)
  file(WRITE "${WORK}/${name}/graph.cmake" "${case_${name}_graph}")
  file(WRITE "${WORK}/${name}/table.txt" "${case_${name}_table}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DROOT=${WORK}/tree -DGRAPH=${WORK}/${name}/graph.cmake
            -DTABLE=${WORK}/${name}/table.txt -P "${CHECK}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \t\r\n]+" " " flat_output "${output}")
  set(should_pass OFF)
  if(case_${name}_expected MATCHES "^passed")
    set(should_pass ON)
  endif()
  if(should_pass AND NOT result EQUAL 0)
    list(APPEND failures "${name}: the check failed where it should pass:\n${output}")
  elseif(NOT should_pass AND result EQUAL 0)
    list(APPEND failures "${name}: the check passed where it should fail:\n${output}")
  elseif(NOT flat_output MATCHES "${case_${name}_expected}")
    list(APPEND failures "${name}: the output does not contain \"${case_${name}_expected}\":\n${output}")
  endif()
endforeach()

list(LENGTH case_names case_count)
if(failures)
  list(JOIN failures "\n" failure_text)
  message(FATAL_ERROR "${failure_text}")
endif()
message(STATUS "All ${case_count} include check cases ended as expected.")
