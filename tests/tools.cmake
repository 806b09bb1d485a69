# Programs that tests start as separate processes. Their sources end in ".cxx" so
# that the per-folder test programs (which take every .cpp) leave them out.

# The clipboard history with monitoring on, driven by the end-to-end capture test
# and measured by bench/capture_idle_cpu.sh.
add_executable(kelmar_capture_probe history/e2e/capture_probe.cxx)
target_link_libraries(kelmar_capture_probe PRIVATE kelmar_history Qt6::Widgets)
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

# The stand-in application that the watchdog tests let the real watchdog watch and reopen.
add_executable(kelmar_watchdog_fake_app watchdog/fake_app.cxx)
target_link_libraries(kelmar_watchdog_fake_app PRIVATE kelmar_platform)
target_link_options(kelmar_watchdog_fake_app PRIVATE -Wl,--as-needed)
kelmar_apply_warnings(kelmar_watchdog_fake_app)

if(TARGET kelmar_tests_watchdog)
  add_dependencies(kelmar_tests_watchdog kelmar_watchdog_fake_app KelmarClipboardWatchdog)
  target_compile_definitions(kelmar_tests_watchdog PRIVATE
    KELMAR_WATCHDOG_FAKE_APP="$<TARGET_FILE:kelmar_watchdog_fake_app>"
    KELMAR_WATCHDOG_PROGRAM="$<TARGET_FILE:KelmarClipboardWatchdog>")
endif()
if(TARGET kelmar_tests_watchdog AND TARGET kelmar_settings)
  # Launch at login end to end: the settings' apply() starts and stops the real watchdog.
  target_link_libraries(kelmar_tests_watchdog PRIVATE kelmar_settings)
endif()

# The end-to-end tests start the application from the application folder the build assembles.
if(TARGET kelmar_tests_app)
  add_dependencies(kelmar_tests_app kelmar_bundle kelmar-install)
  target_compile_definitions(kelmar_tests_app PRIVATE KELMAR_BUNDLE_DIR="${KELMAR_BUNDLE_DIR}"
    KELMAR_DEVELOPMENT_SIGNING_DIR="${KELMAR_DEVELOPMENT_SIGNING_DIR}" KELMAR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KELMAR_SHORT_VERSION="${KELMAR_SHORT_VERSION}" KELMAR_BUILD_NUMBER="${KELMAR_BUILD_NUMBER}")
endif()
if(TARGET kelmar_tests_app AND TARGET kelmar_drive)
  # The end-to-end tests prepare the Drive settings and keychain entries the program reads.
  target_link_libraries(kelmar_tests_app PRIVATE kelmar_drive)
endif()
if(TARGET kelmar_tests_app AND TARGET kelmar_program)
  # The walk over every control starts the application assembled as the program assembles
  # it, with the screens of the later folders: the guide, the Settings sections, the
  # account and Drive views.
  target_link_libraries(kelmar_tests_app PRIVATE kelmar_program)
endif()
