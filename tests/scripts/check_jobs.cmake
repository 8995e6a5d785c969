# The job counts of scripts/run and scripts/test (scripts/jobs): every core
# unless CMAKE_BUILD_PARALLEL_LEVEL (builds) or CTEST_PARALLEL_LEVEL (ctest)
# names a number; anything else ends the script with a message naming the
# variable.
#
# Arguments (-D): SOURCE.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND nproc OUTPUT_VARIABLE cores OUTPUT_STRIP_TRAILING_WHITESPACE)

# environment | exit status | output (build and test jobs, or the message)
foreach(case "|0|${cores} ${cores}"
             "CMAKE_BUILD_PARALLEL_LEVEL=3 CTEST_PARALLEL_LEVEL=5|0|3 5"
             "CMAKE_BUILD_PARALLEL_LEVEL= CTEST_PARALLEL_LEVEL=2|0|${cores} 2"
             "CTEST_PARALLEL_LEVEL=all|2|CTEST_PARALLEL_LEVEL is 'all'"
             "CMAKE_BUILD_PARALLEL_LEVEL=0|2|CMAKE_BUILD_PARALLEL_LEVEL is '0'"
             "CMAKE_BUILD_PARALLEL_LEVEL=-4|2|CMAKE_BUILD_PARALLEL_LEVEL is '-4'")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 environment)
  list(GET case 1 expected)
  list(GET case 2 output)
  separate_arguments(environment UNIX_COMMAND "${environment}")
  execute_process(COMMAND env -u CMAKE_BUILD_PARALLEL_LEVEL -u CTEST_PARALLEL_LEVEL ${environment}
                          bash -c "set -euo pipefail; source scripts/jobs; echo \"$build_jobs $test_jobs\""
                  WORKING_DIRECTORY "${SOURCE}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(FIND "${out}" "${output}" at)
  if(NOT result EQUAL expected OR at EQUAL -1)
    message(FATAL_ERROR "[${environment}]: (${result}, expected ${expected}) '${out}', "
                        "expected '${output}'")
  endif()
endforeach()
