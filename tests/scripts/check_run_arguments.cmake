# What scripts/run hands Brindle, which it starts in its build folder
# (scripts/brindle-arguments): every argument as it was given, but the file
# to open and the files and folders Qt's options name made absolute from the
# folder the command was given in; Qt's other options and their values, and
# a file after "--", as Brindle takes them; a second file, which Brindle
# refuses naming it, as it was typed. Then scripts/run itself, in a copy of
# the checkout with a stand-in for the build and for Brindle: Brindle's
# lines alone on standard output, the build's on standard error.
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
             "-stylesheet dark.qss|-stylesheet @/dark.qss"
             "--stylesheet dark.qss a.kbf|--stylesheet @/dark.qss @/a.kbf"
             "-stylesheet=dark.qss|-stylesheet=@/dark.qss"
             "--stylesheet=/etc/dark.qss|--stylesheet=/etc/dark.qss"
             "-stylesheet -old.kbf|-stylesheet @/-old.kbf"
             "-qwindowicon icons/brindle.png|-qwindowicon @/icons/brindle.png"
             "--qwindowicon=../brindle.png|--qwindowicon=@/../brindle.png"
             "-platformpluginpath plugins -platform minimal|-platformpluginpath @/plugins -platform minimal"
             "--platformpluginpath=plugins|--platformpluginpath=@/plugins"
             "--platformpluginpath= -qwindowicon=|--platformpluginpath= -qwindowicon="
             "-platformtheme gtk3 -plugin evdevtouch -session s1|-platformtheme gtk3 -plugin evdevtouch -session s1"
             "-qwindowgeometry 640x480 -geometry 1x1 -qwindowtitle Scans|-qwindowgeometry 640x480 -geometry 1x1 -qwindowtitle Scans"
             "a.kbf b.kbf|@/a.kbf b.kbf"
             "a.kbf -old.kbf|@/a.kbf -- -old.kbf"
             "-- a.kbf -old.kbf|-- @/a.kbf -old.kbf"
             "-old.kbf -old.kbf -reverse|@/-old.kbf -- -old.kbf -reverse"
             "-- -old.kbf|-- @/-old.kbf"
             "-- -new.kbf --help|-- @/-new.kbf --help"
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

# scripts/run from another folder, in a copy of the checkout whose build is
# a stand-in: cmake and ninja say what they did on standard output, as they
# do, and "Brindle" writes the folder it runs in and its arguments.
set(checkout "${WORK}/checkout")
file(MAKE_DIRECTORY "${checkout}/build/brindle" "${WORK}/bin" "${WORK}/caller")
foreach(script run brindle-arguments jobs deps configure)
  file(COPY "${SOURCE}/scripts/${script}" DESTINATION "${checkout}/scripts")
endforeach()
file(WRITE "${WORK}/bin/cmake" "#!/bin/sh\necho \"-- Configuring done\"\necho \"ninja: no work to do.\"\n")
file(WRITE "${WORK}/bin/dpkg-query" "#!/bin/sh\nprintf 'install ok installed'\n")
file(WRITE "${checkout}/build/brindle/brindle"
     "#!/bin/sh\necho \"brindle (stand-in) in $PWD:\" \"$@\"\n")
foreach(program "${WORK}/bin/cmake" "${WORK}/bin/dpkg-query" "${checkout}/build/brindle/brindle")
  file(CHMOD "${program}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
file(TOUCH "${WORK}/caller/a.kbf")
set(ENV{PATH} "${WORK}/bin:$ENV{PATH}")
foreach(case "--version|--version"
             "--help|--help"
             "-stylesheet my.qss a.kbf|-stylesheet @/my.qss @/a.kbf")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 arguments)
  list(GET case 1 expected)
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  string(REPLACE "@" "${WORK}/caller" expected "${expected}")
  execute_process(COMMAND bash "${checkout}/scripts/run" ${arguments}
                  WORKING_DIRECTORY "${WORK}/caller" RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(expected "brindle (stand-in) in ${checkout}/build/brindle: ${expected}")
  if(NOT result EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "scripts/run ${arguments}: (${result}) standard output '${out}', "
                        "expected '${expected}'; standard error '${err}'")
  endif()
  if(NOT err MATCHES "ninja: no work to do")
    message(FATAL_ERROR "scripts/run ${arguments}: the build's lines are not on standard error: "
                        "'${err}'")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
