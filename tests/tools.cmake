# Programs that tests start as separate processes. Their sources end in ".cxx" so
# that the per-folder test programs (which take every .cpp) leave them out.

# The clipboard history with monitoring on, driven by the end-to-end capture test
# and measured by bench/capture_idle_cpu.sh.
add_executable(kelmar_capture_probe history/e2e/capture_probe.cxx)
target_link_libraries(kelmar_capture_probe PRIVATE kelmar_history)
kelmar_apply_warnings(kelmar_capture_probe)

# A password manager's copy: a text offered with "x-kde-passwordManagerHint".
add_executable(kelmar_secret_offer history/e2e/secret_offer.cxx)
target_link_libraries(kelmar_secret_offer PRIVATE Qt6::Gui)
kelmar_apply_warnings(kelmar_secret_offer)

if(TARGET kelmar_tests_history)
  add_dependencies(kelmar_tests_history kelmar_capture_probe kelmar_secret_offer)
  target_compile_definitions(kelmar_tests_history PRIVATE
    KELMAR_CAPTURE_PROBE="$<TARGET_FILE:kelmar_capture_probe>"
    KELMAR_SECRET_OFFER="$<TARGET_FILE:kelmar_secret_offer>")
endif()

# The end-to-end tests start the application from the application folder the build assembles.
if(TARGET kelmar_tests_app)
  add_dependencies(kelmar_tests_app kelmar_bundle)
  target_compile_definitions(kelmar_tests_app PRIVATE KELMAR_BUNDLE_DIR="${KELMAR_BUNDLE_DIR}"
    KELMAR_DEVELOPMENT_SIGNING_DIR="${KELMAR_DEVELOPMENT_SIGNING_DIR}" KELMAR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KELMAR_SHORT_VERSION="${KELMAR_SHORT_VERSION}" KELMAR_BUILD_NUMBER="${KELMAR_BUILD_NUMBER}")
endif()
