# The include check: no source includes a folder its target does not link, and the folders
# stay in their layers.
#   cmake -DROOT=<source tree> -DGRAPH=<include graph> -DTABLE=<layer table> -P include_check.cmake
# The include graph comes from cmake/KelmarIncludeGraph.cmake: every target, its sources, its
# own folder and the folders whose libraries it links. The layer table
# (allowed_includes.txt) lists the folders bottom up, each with the folders it may include.
# The check fails when
#  - the table's folders are not the build's folders in the build's order,
#  - a folder may include a folder at or above its own place (an include running upward),
#  - a folder's library links other folders than the table allows it (or fewer),
#  - a source includes a file of a folder its target neither is nor links, written
#    "<folder>/...", <<folder>/...> or as a path climbing out with "../".

cmake_minimum_required(VERSION 3.25)

foreach(variable IN ITEMS ROOT GRAPH TABLE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "The include check needs -D${variable}=...")
  endif()
endforeach()
include("${GRAPH}")

set(problems)

# The layer table: "folder: allowed folders", bottom up; "#" starts a comment.
file(STRINGS "${TABLE}" table_lines)
set(table_folders)
foreach(line IN LISTS table_lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([a-z-]+):(.*)$")
    list(APPEND problems "The layer table has a line that is not \"folder: folders\": ${line}")
    continue()
  endif()
  set(folder "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" allowed)
  string(REGEX REPLACE "[ \t]+" ";" allowed "${allowed}")
  foreach(lower IN LISTS allowed)
    if(NOT lower IN_LIST table_folders)
      list(APPEND problems "The layer table lets ${folder} include ${lower}, which is not a folder below it.")
    endif()
  endforeach()
  list(APPEND table_folders ${folder})
  set(allowed_${folder} ${allowed})
endforeach()

if(NOT table_folders STREQUAL KELMAR_LAYER_FOLDERS)
  list(JOIN table_folders " " table_text)
  list(JOIN KELMAR_LAYER_FOLDERS " " build_text)
  list(APPEND problems "The layer table lists the folders \"${table_text}\", but the build has \"${build_text}\" (KELMAR_SOURCE_FOLDERS, in the same order).")
endif()

function(kelmar_sorted_text list_variable result_variable)
  set(items ${${list_variable}})
  list(SORT items)
  list(JOIN items " " text)
  set(${result_variable} "${text}" PARENT_SCOPE)
endfunction()

set(include_count 0)
foreach(target IN LISTS KELMAR_CHECKED_TARGETS)
  set(own "${KELMAR_TARGET_${target}_FOLDER}")
  set(linked ${KELMAR_TARGET_${target}_LINKED})
  # A folder's library links exactly what the table lets the folder include.
  if(own AND target STREQUAL "kelmar_${own}" AND own IN_LIST table_folders)
    kelmar_sorted_text(linked linked_text)
    kelmar_sorted_text(allowed_${own} allowed_text)
    if(NOT linked_text STREQUAL allowed_text)
      list(APPEND problems "kelmar_${own} links the folders \"${linked_text}\", but the layer table lets ${own} include \"${allowed_text}\".")
    endif()
  endif()
  foreach(source IN LISTS KELMAR_TARGET_${target}_SOURCES)
    if(NOT EXISTS "${ROOT}/${source}")
      continue()
    endif()
    file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    cmake_path(GET source PARENT_PATH source_folder)
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "include[ \t]*([<\"])([^>\"]+)[>\"]")
        continue()
      endif()
      set(included "${CMAKE_MATCH_2}")
      # A quoted include that climbs out with "../" is read from the including file's
      # folder; any other path names its folder first.
      set(path "${included}")
      if(CMAKE_MATCH_1 STREQUAL "\"" AND included MATCHES "(^|/)\\.\\.(/|$)")
        cmake_path(APPEND source_folder "${included}" OUTPUT_VARIABLE path)
      endif()
      cmake_path(NORMAL_PATH path)
      if(NOT path MATCHES "^([a-z-]+)/")
        continue()
      endif()
      set(folder "${CMAKE_MATCH_1}")
      if(NOT folder IN_LIST KELMAR_LAYER_FOLDERS)
        continue()
      endif()
      math(EXPR include_count "${include_count} + 1")
      if(folder STREQUAL own OR folder IN_LIST linked)
        continue()
      endif()
      list(APPEND problems "${source} includes \"${included}\", but ${target} does not link kelmar_${folder}.")
    endforeach()
  endforeach()
endforeach()

list(LENGTH KELMAR_CHECKED_TARGETS target_count)
if(problems)
  list(LENGTH problems problem_count)
  list(JOIN problems "\n  " problem_text)
  message(FATAL_ERROR "The include check found ${problem_count} problem(s):\n  ${problem_text}\n")
endif()
message(STATUS "The include check passed: ${include_count} includes of source folders in ${target_count} targets.")
