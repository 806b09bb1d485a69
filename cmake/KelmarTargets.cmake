# Shared helpers for the per-folder targets.

set(KELMAR_RESOURCES_DIR "${CMAKE_SOURCE_DIR}/resources")

function(kelmar_apply_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(KELMAR_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# kelmar_folder_library(<name> DEPENDS <targets...>)
# Builds every .cpp/.h directly in the calling folder (and its subfolders) into
# one static library kelmar_<name>, so a new file needs no CMake change.
function(kelmar_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  add_library(kelmar_${name} STATIC ${sources})
  target_include_directories(kelmar_${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(kelmar_${name} PUBLIC ${ARG_DEPENDS})
  target_compile_definitions(kelmar_${name} PUBLIC
    KELMAR_RESOURCES_DIR="${KELMAR_RESOURCES_DIR}" QT_NO_KEYWORDS)
  kelmar_apply_warnings(kelmar_${name})
endfunction()
