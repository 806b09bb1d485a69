# Configures the project in throwaway folders and checks which configurations are test
# builds: a default configure builds the tests and is one; a release configuration is
# never one (no test trust compiled in) and refuses to build the tests.
#
#   cmake -DSOURCE=<project> -DWORK=<empty folder> -P build_configuration_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# Configures into WORK/<folder>; sets <name>_result, <name>_errors and <name>_commands
# (the compile commands, empty when configuring failed). Sources are compiled one by one
# there, so that the commands name each source.
function(configure_into folder name)
  file(REMOVE "${WORK}/${folder}/compile_commands.json")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/${folder}" -G Ninja ${ARGN}
                          -DKELMAR_BUILD_BENCHMARKS=OFF -DKELMAR_UNITY_BUILD=OFF
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  set(commands "")
  if(EXISTS "${WORK}/${folder}/compile_commands.json")
    file(READ "${WORK}/${folder}/compile_commands.json" commands)
  endif()
  set(${name}_result "${result}" PARENT_SCOPE)
  set(${name}_errors "${errors}" PARENT_SCOPE)
  set(${name}_commands "${commands}" PARENT_SCOPE)
endfunction()

# A configure in a folder of its own.
macro(configure name)
  configure_into(${name} ${name} ${ARGN})
endmacro()

# The configurations that must succeed take turns in one folder: finding the compiler,
# Qt and the libraries again for each would cost most of the time, and none of that
# depends on the build type. Every project option is dropped from the cache first (-U),
# so each takes the default of that configuration as in a folder of its own.
macro(reconfigure name)
  configure_into(shared ${name} -U "KELMAR_*" ${ARGN})
endmacro()

# expect(<message> <condition>...): reports the message unless the condition holds.
function(expect message)
  if(NOT (${ARGN}))
    message(SEND_ERROR "${message}")
  endif()
endfunction()

# The sources that hold test trust (signing roots; TLS roots of every remote service),
# compiled with the test build's definition.
set(trust_sources updates/trust_anchors.cpp platform/tls_configuration.cpp)

reconfigure(plain)
string(FIND "${plain_commands}" "tests/platform/timestamp_test.cpp" plain_tests)
expect("A configure without options failed: ${plain_errors}" plain_result EQUAL 0)
foreach(source IN LISTS trust_sources)
  string(REPLACE "." "\\." source_pattern "${source}")
  string(REGEX MATCH "-DKELMAR_TEST_BUILD=1[^\n]*${source_pattern}" plain_trust "${plain_commands}")
  expect("A configure without options does not compile ${source} as a test build." plain_trust)
endforeach()
expect("A configure without options does not build the tests." NOT plain_tests EQUAL -1)

foreach(type Release RelWithDebInfo MinSizeRel)
  reconfigure(${type} -DCMAKE_BUILD_TYPE=${type})
  string(FIND "${${type}_commands}" "KELMAR_TEST_BUILD" release_trust)
  string(FIND "${${type}_commands}" "tests/platform/timestamp_test.cpp" release_tests)
  expect("A ${type} configure failed: ${${type}_errors}" ${type}_result EQUAL 0)
  foreach(source IN LISTS trust_sources)
    string(FIND "${${type}_commands}" "${source}" release_source)
    expect("A ${type} configure does not build ${source}." NOT release_source EQUAL -1)
  endforeach()
  expect("A ${type} build trusts test roots." release_trust EQUAL -1)
  expect("A ${type} configure builds the tests." release_tests EQUAL -1)

  configure(${type}Tests -DCMAKE_BUILD_TYPE=${type} -DKELMAR_BUILD_TESTS=ON)
  expect("A ${type} configure accepted the tests." NOT ${type}Tests_result EQUAL 0)
  string(FIND "${${type}Tests_errors}" "never does" refusal)
  expect("A ${type} configure with tests failed without saying why: ${${type}Tests_errors}" NOT refusal EQUAL -1)
endforeach()

reconfigure(DebugWithoutTests -DCMAKE_BUILD_TYPE=Debug -DKELMAR_BUILD_TESTS=OFF)
string(FIND "${DebugWithoutTests_commands}" "KELMAR_TEST_BUILD" debug_trust)
expect("A Debug configure without tests failed: ${DebugWithoutTests_errors}" DebugWithoutTests_result EQUAL 0)
expect("A build without tests trusts test roots." debug_trust EQUAL -1)

file(REMOVE_RECURSE "${WORK}")
