# Builds the application folder afresh beside the old one, signs it, then puts it in the
# old one's place; a failed step leaves the previous folder as it was. Run by the build
# (cmake -P) with CONTENTS naming the generated list of what goes in.
cmake_minimum_required(VERSION 3.25)
include("${CONTENTS}")

set(staging "${KELMAR_BUNDLE_DIR}.assembling")
file(REMOVE_RECURSE "${staging}")

function(write_info folder identifier executable name)
  file(WRITE "${folder}/Contents/Info.json"
"{
  \"CFBundleIdentifier\": \"${identifier}\",
  \"CFBundleName\": \"${name}\",
  \"CFBundleExecutable\": \"${executable}\",
  \"CFBundleShortVersionString\": \"${KELMAR_SHORT_VERSION}\",
  \"CFBundleVersion\": \"${KELMAR_BUILD_NUMBER}\"
}
")
endfunction()

function(copy_program program folder)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY "${program}" DESTINATION "${folder}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()

# The outer folder: its Info.json names the first program placed in Contents/MacOS.
set(main_program "")
list(LENGTH KELMAR_PROGRAMS count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last} 2)
  math(EXPR folder_index "${index} + 1")
  list(GET KELMAR_PROGRAMS ${index} program)
  list(GET KELMAR_PROGRAMS ${folder_index} folder)
  copy_program("${program}" "${staging}/${folder}")
  if(folder STREQUAL "Contents/MacOS" AND NOT main_program)
    get_filename_component(main_program "${program}" NAME)
  endif()
endforeach()
if(NOT main_program)
  message(FATAL_ERROR "No program was added to Contents/MacOS of the application folder.")
endif()
write_info("${staging}" "${KELMAR_BUNDLE_IDENTIFIER}" "${main_program}" "Kelmar Clipboard")

list(LENGTH KELMAR_NESTED_APPS count)
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(index RANGE 0 ${last} 3)
    math(EXPR folder_index "${index} + 1")
    math(EXPR identifier_index "${index} + 2")
    list(GET KELMAR_NESTED_APPS ${index} program)
    list(GET KELMAR_NESTED_APPS ${folder_index} folder)
    list(GET KELMAR_NESTED_APPS ${identifier_index} identifier)
    copy_program("${program}" "${staging}/${folder}/Contents/MacOS")
    get_filename_component(program_name "${program}" NAME)
    get_filename_component(nested_name "${folder}" NAME_WE)
    write_info("${staging}/${folder}" "${identifier}" "${program_name}" "${nested_name}")
  endforeach()
endif()

# The translators' notes (the glossaries and the reviewer's guide, *.md) stay in the source.
file(COPY "${KELMAR_RESOURCES_SOURCE}/" DESTINATION "${staging}/Contents/Resources" PATTERN "*.md" EXCLUDE)
file(COPY_FILE "${KELMAR_APPLICATION_ICON}" "${staging}/Contents/Resources/${KELMAR_BUNDLE_IDENTIFIER}.svg")

execute_process(COMMAND "${KELMAR_SIGN}" development-identity "${KELMAR_SIGNING_DIR}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "The development signing identity could not be made.")
endif()
execute_process(COMMAND "${KELMAR_SIGN}" sign --key "${KELMAR_SIGNING_DIR}/key.pem"
                        --certificates "${KELMAR_SIGNING_DIR}/certificates.pem" --deep "${staging}"
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "The application folder could not be signed.")
endif()

file(REMOVE_RECURSE "${KELMAR_BUNDLE_DIR}")
file(RENAME "${staging}" "${KELMAR_BUNDLE_DIR}")
