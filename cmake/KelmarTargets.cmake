# Shared helpers for the per-folder targets.

set(KELMAR_RESOURCES_DIR "${CMAKE_SOURCE_DIR}/resources")

function(kelmar_apply_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(KELMAR_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# WORKAROUND(clang 14): coverage instrumentation of coroutine bodies fails with "Cannot
# represent a difference across sections". Sources with coroutines are built without it
# (still with the address and undefined-behaviour checks); the fuzzers need no coverage
# of them.
# WORKAROUND(clang 14): the undefined-behaviour check of calls through function pointers
# (-fsanitize=function) fails the same way on some of them (updates/tool_store.cpp,
# drive/clipboard_drive_connection.cpp), so it is left out there too; they keep every
# other undefined-behaviour check.
function(kelmar_skip_fuzz_coverage_of_coroutines sources_variable)
  foreach(source IN LISTS ${sources_variable})
    if(source MATCHES "\\.cpp$")
      file(STRINGS "${source}" coroutine_lines REGEX "co_await|co_return|co_yield" LIMIT_COUNT 1)
      if(coroutine_lines)
        set_source_files_properties("${source}" PROPERTIES COMPILE_OPTIONS
          "-fno-sanitize=fuzzer-no-link;-fno-sanitize=function")
      endif()
    endif()
  endforeach()
endfunction()

# kelmar_folder_library(<name> [EXCLUDE <subfolder>] DEPENDS <targets...>)
# Builds every .cpp/.h directly in the calling folder (and its subfolders but the one
# excluded) into one static library kelmar_<name>, so a new file needs no CMake change.
function(kelmar_folder_library name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${ARG_EXCLUDE}/")
  endif()
  if(KELMAR_FUZZ)
    kelmar_skip_fuzz_coverage_of_coroutines(sources)
  endif()
  add_library(kelmar_${name} STATIC ${sources})
  target_include_directories(kelmar_${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(kelmar_${name} PUBLIC ${ARG_DEPENDS})
  target_compile_definitions(kelmar_${name} PUBLIC
    KELMAR_RESOURCES_DIR="${KELMAR_RESOURCES_DIR}" QT_NO_KEYWORDS)
  kelmar_apply_warnings(kelmar_${name})
endfunction()

# Registers the test program's GoogleTest suites with CTest, one test per suite, found when
# ctest runs (cmake/GTestSuites.cmake). A suite may run many end-to-end tests one after the
# other, hence a long limit by default.
function(kelmar_add_test_suites target label)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TIMEOUT" "")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 1800)
  endif()
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${suites_file}" CONTENT
    "include(\"${CMAKE_SOURCE_DIR}/cmake/GTestSuites.cmake\")\nkelmar_read_suite_costs(\"${CMAKE_SOURCE_DIR}/tests/suite-costs.txt\")\nkelmar_add_gtest_suites(\"$<TARGET_FILE:${target}>\" \"${label}\" \"${CMAKE_CURRENT_BINARY_DIR}\" ${arg_TIMEOUT})\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${suites_file}")
endfunction()
