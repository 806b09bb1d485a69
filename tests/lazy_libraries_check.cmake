# The programs load libarchive and libcanberra on first use (platform/archive_library.cpp,
# platform/canberra_library.cpp): neither they nor any library they link may name them, or
# every start would load them and the libraries they pull in again.
#
#   cmake -DPROGRAMS=<program;...> -P lazy_libraries_check.cmake
cmake_minimum_required(VERSION 3.25)

find_program(LDD ldd REQUIRED)
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND "${LDD}" "${program}" OUTPUT_VARIABLE loaded ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "ldd could not list the libraries of ${program}: ${errors}")
    continue()
  endif()
  foreach(library IN ITEMS libarchive.so libcanberra.so)
    string(FIND "${loaded}" "${library}" found)
    if(NOT found EQUAL -1)
      message(SEND_ERROR "${program} loads ${library} at start; it must be loaded on first use.")
    endif()
  endforeach()
endforeach()
