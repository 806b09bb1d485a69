# The application folder "Kelmar Clipboard.app" that the build assembles in the build folder:
#
#   Contents/Info.json                      identifier, versions, program name
#   Contents/MacOS/KelmarClipboard          the application
#   Contents/Helpers/KelmarUpdateInstaller/KelmarUpdateInstaller
#   Contents/Library/LoginItems/<Name>.app  nested application folders (the watchdog)
#   Contents/Resources/                     everything in resources/ (tables, audit file,
#                                           icons, artwork, the desktop entry template) but the
#                                           translators' notes (*.md), and
#                                           com.kelmar.clipboard.svg, the application icon
#   Contents/_CodeSignature/                the signature of the whole folder
#
# Programs join it where they are defined, one line each:
#   kelmar_bundle_program(<target> "<folder inside the bundle>")
#   kelmar_bundle_nested_app(<target> "<Name>.app folder inside the bundle" <identifier>)
# A nested application folder gets its own Info.json (same versions) and its program in
# its Contents/MacOS; it is signed before the outer folder.
#
# The folder is signed with the development identity of this build folder
# (development-signing/, made once by kelmar-sign and never part of the source tree).
# Releases are signed outside the build by whoever holds the release key.

set(KELMAR_BUNDLE_IDENTIFIER "com.kelmar.clipboard")
set(KELMAR_BUNDLE_DIR "${CMAKE_BINARY_DIR}/Kelmar Clipboard.app")
set(KELMAR_DEVELOPMENT_SIGNING_DIR "${CMAKE_BINARY_DIR}/development-signing")
# The application icon, installed into the desktop's icon theme under the identifier's name.
set(KELMAR_APPLICATION_ICON "${KELMAR_RESOURCES_DIR}/ClipboardArtwork.svg")
set(KELMAR_SHORT_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
if(PROJECT_VERSION_TWEAK)
  set(kelmar_build_number_default "${PROJECT_VERSION_TWEAK}")
else()
  set(kelmar_build_number_default "1")
endif()
set(KELMAR_BUILD_NUMBER "${kelmar_build_number_default}" CACHE STRING
    "The build number of the application folder (CFBundleVersion), decimal digits")
if(NOT KELMAR_BUILD_NUMBER MATCHES "^[0-9]+$")
  message(FATAL_ERROR "KELMAR_BUILD_NUMBER must be decimal digits, not '${KELMAR_BUILD_NUMBER}'")
endif()

function(kelmar_bundle_program target folder)
  set_property(GLOBAL APPEND PROPERTY KELMAR_BUNDLE_ENTRIES
    "list(APPEND KELMAR_PROGRAMS \"$<TARGET_FILE:${target}>\" \"${folder}\")")
  set_property(GLOBAL APPEND PROPERTY KELMAR_BUNDLE_TARGETS ${target})
endfunction()

function(kelmar_bundle_nested_app target folder identifier)
  set_property(GLOBAL APPEND PROPERTY KELMAR_BUNDLE_ENTRIES
    "list(APPEND KELMAR_NESTED_APPS \"$<TARGET_FILE:${target}>\" \"${folder}\" \"${identifier}\")")
  set_property(GLOBAL APPEND PROPERTY KELMAR_BUNDLE_TARGETS ${target})
endfunction()

# Called once, after every folder has added its programs.
function(kelmar_assemble_bundle)
  get_property(entries GLOBAL PROPERTY KELMAR_BUNDLE_ENTRIES)
  get_property(targets GLOBAL PROPERTY KELMAR_BUNDLE_TARGETS)
  list(JOIN entries "\n" entry_lines)
  set(contents_file "${CMAKE_BINARY_DIR}/bundle-contents.cmake")
  file(GENERATE OUTPUT "${contents_file}" CONTENT
"# Generated: what goes into the application folder.
set(KELMAR_BUNDLE_DIR \"${KELMAR_BUNDLE_DIR}\")
set(KELMAR_BUNDLE_IDENTIFIER \"${KELMAR_BUNDLE_IDENTIFIER}\")
set(KELMAR_SHORT_VERSION \"${KELMAR_SHORT_VERSION}\")
set(KELMAR_BUILD_NUMBER \"${KELMAR_BUILD_NUMBER}\")
set(KELMAR_RESOURCES_SOURCE \"${KELMAR_RESOURCES_DIR}\")
set(KELMAR_APPLICATION_ICON \"${KELMAR_APPLICATION_ICON}\")
set(KELMAR_SIGN \"$<TARGET_FILE:kelmar-sign>\")
set(KELMAR_SIGNING_DIR \"${KELMAR_DEVELOPMENT_SIGNING_DIR}\")
set(KELMAR_PROGRAMS)
set(KELMAR_NESTED_APPS)
${entry_lines}
")
  file(GLOB_RECURSE resource_files CONFIGURE_DEPENDS "${KELMAR_RESOURCES_DIR}/*")
  set(stamp "${CMAKE_BINARY_DIR}/bundle-assembled.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DCONTENTS=${contents_file}" -P "${CMAKE_SOURCE_DIR}/cmake/AssembleBundle.cmake"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS ${targets} kelmar-sign ${resource_files} "${contents_file}" "${CMAKE_SOURCE_DIR}/cmake/AssembleBundle.cmake"
    COMMENT "Assembling and signing Kelmar Clipboard.app"
    VERBATIM)
  add_custom_target(kelmar_bundle ALL DEPENDS "${stamp}")
endfunction()
