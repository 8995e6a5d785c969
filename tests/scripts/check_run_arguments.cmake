# What scripts/run hands Brindle, which it starts in its build folder
# (scripts/brindle-arguments): every argument as it was given, but the file
# to open made absolute from the folder the command was given in; Qt's
# options and their values, and a file after "--", as Brindle takes them.
#
# Arguments (-D): SOURCE, WORK (a scratch folder).
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(TOUCH "${WORK}/-old.kbf" "${WORK}/-widgetcount" "${WORK}/--help")

# arguments | what Brindle is given ("@" the folder the command was given in)
foreach(case "-platform offscreen|-platform offscreen"
             "--platform=offscreen a.kbf|--platform=offscreen @/a.kbf"
             "-style fusion -reverse a.kbf|-style fusion -reverse @/a.kbf"
             "-display :1 ../up.kbf|-display :1 @/../up.kbf"
             "-qwindowtitle -- /tmp/x.kbf|-qwindowtitle -- /tmp/x.kbf"
             "-stylesheet dark.qss|-stylesheet dark.qss"
             "-- -old.kbf|-- @/-old.kbf"
             "-- -new.kbf --help|-- @/-new.kbf @/--help"
             "-old.kbf|@/-old.kbf"
             "-new.kbf|-new.kbf"
             "-h --help --version --installation-folder|-h --help --version --installation-folder"
             "-widgetcount --widgetcount -reverse|-widgetcount --widgetcount -reverse"
             "--help=x -x=1|--help=x -x=1"
             "-|@/-")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 arguments)
  list(GET case 1 expected)
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  string(REPLACE "@" "${WORK}" expected "${expected}")
  execute_process(COMMAND bash -c
                    "set -euo pipefail; source \"$0\"; brindle_arguments \"$@\"; echo \"\${brindle_args[*]}\""
                    "${SOURCE}/scripts/brindle-arguments" ${arguments}
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "[${arguments}]: (${result}) '${out}', expected '${expected}'")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
