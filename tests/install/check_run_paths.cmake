# No program or library of the build tree loads code from the folder it is
# started in. Every program and shared library the build makes has a run path
# (RUNPATH or RPATH) whose entries are all absolute or $ORIGIN-based: the
# loader takes an empty or relative entry from the current folder. And the
# programs, started from a folder that holds stand-ins under the file names
# of every library they or the project's libraries need, and of the
# hardware-line library the imager SDK loads by name, run as usual: no
# stand-in is loaded (a stand-in that is says so and ends the program with
# 97). Two controls show that the stand-ins are loaded where the loader is
# told to look in that folder.
#
# Arguments (-D): BINARIES (a file naming every program and shared library
# the build makes, one a line), STAND_IN (the stand-in library), WORK (a
# folder of this test's own), CALLER (a program that has the SDK load a
# hardware-line library by the name it is given), SIMULATOR, BRINDLE and
# PELLORAN (empty in a build without the Qt programs).
cmake_minimum_required(VERSION 3.25)
find_program(READELF readelf REQUIRED)

file(STRINGS "${BINARIES}" files)
list(LENGTH files count)
if(count LESS 2)
  message(FATAL_ERROR "${BINARIES} names ${count} files")
endif()
set(missing "")
foreach(file IN LISTS files)
  if(NOT EXISTS "${file}")
    list(APPEND missing "${file}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not built: ${missing}")
endif()

# With several files readelf heads each one's part with "File: <name>".
execute_process(COMMAND "${READELF}" -d ${files} RESULT_VARIABLE result
                OUTPUT_VARIABLE dump ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "readelf -d failed (${result}): ${errors}")
endif()
string(REGEX MATCHALL "File: [^\n]*|\\((RUNPATH|RPATH)\\)[^\n]*" lines "${dump}")
set(file "")
set(seen 0)
set(faults "")
foreach(line IN LISTS lines)
  if(line MATCHES "^File: (.*)$")
    set(file "${CMAKE_MATCH_1}")
    math(EXPR seen "${seen} + 1")
    continue()
  endif()
  string(REGEX MATCH "\\[(.*)\\]$" found "${line}")
  set(value "${CMAKE_MATCH_1}")
  # An entry is safe when it names a folder from the root or from the
  # file's own folder; an empty one (a leading, doubled or trailing ":")
  # or any other is taken from the current folder.
  string(REPLACE ":" ";" entries "${value}")
  if(value STREQUAL "" OR value MATCHES "^:|::|:$")
    list(APPEND faults "${file}: '${value}' has an empty entry")
    continue()
  endif()
  foreach(entry IN LISTS entries)
    if(NOT entry MATCHES "^(/|\\$ORIGIN(/|$)|\\$\\{ORIGIN\\}(/|$))")
      list(APPEND faults "${file}: '${value}' has the relative entry '${entry}'")
    endif()
  endforeach()
endforeach()
if(NOT seen EQUAL count)
  message(FATAL_ERROR "readelf named ${seen} files of ${count}:\n${dump}")
endif()
if(faults)
  list(JOIN faults "\n" faults)
  message(FATAL_ERROR "run paths the loader would take from the current folder:\n${faults}")
endif()

# The stand-ins: one under the name of each library named as needed by any
# file the build makes, and the SDK's default hardware-line library.
set(planted "${WORK}/planted")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${planted}")
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed "${dump}")
set(names libtrelline.so)
foreach(line IN LISTS needed)
  string(REGEX MATCH "\\[([^]\n]+)\\]$" found "${line}")
  list(APPEND names "${CMAKE_MATCH_1}")
endforeach()
list(REMOVE_DUPLICATES names)
foreach(name IN LISTS names)
  file(COPY_FILE "${STAND_IN}" "${planted}/${name}")
endforeach()

# Nothing of the environment points the loader at a folder.
unset(ENV{LD_LIBRARY_PATH})
unset(ENV{LD_PRELOAD})

# command|its exit status (or statuses: a,b)|a pattern its output matches.
# A stand-in the loader maps as a program's library ends the program with
# 127 when the program needs a version of the library it lacks, else with 97.
set(cases
  "${CALLER} libtrelline.so|0|^kvxSetHardwareLineDllFileName: 0\n$"
  "${SIMULATOR} --bogus|2|^engine-sim: unknown option '--bogus'\n"
  # Controls: the folder named by a path, or by the loader's environment.
  "${CALLER} ./libtrelline.so|97|^stand-in library loaded\n$"
  "env LD_LIBRARY_PATH=. ${SIMULATOR} --bogus|97,127|stand-in library loaded|\\./lib[^ ]+\\.so")
if(BRINDLE)
  list(APPEND cases "${BRINDLE} --help|0|^Usage: brindle " "${PELLORAN} --help|0|^Usage: pelloran")
endif()
foreach(case IN LISTS cases)
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(.*)$" found "${case}")
  set(command "${CMAKE_MATCH_1}")
  set(expected "${CMAKE_MATCH_2}")
  set(pattern "${CMAKE_MATCH_3}")
  string(REPLACE "," ";" statuses "${expected}")
  separate_arguments(command UNIX_COMMAND "${command}")
  execute_process(COMMAND ${command} WORKING_DIRECTORY "${planted}" TIMEOUT 30
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result IN_LIST statuses OR NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "started from ${planted}: ${command}\nexit ${result}, expected "
                        "${expected} and output matching '${pattern}':\n${out}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
