# Installs the build into a fresh prefix and checks that every deliverable is
# there: both programs, both libraries with their public headers and
# pkg-config files, the desktop entries, icons, file type, user guide with
# its screenshots and Brindle's start-up picture; the desktop entries name
# the installed programs by their full paths, also under a prefix that must
# be quoted. Brindle does not link the imager SDK but loads the installed
# one by its soname.
# The installed programs and libraries find the project's libraries through
# a RUNPATH relative to themselves, and both programs start from an
# unrelated folder with a clean environment (no LD_LIBRARY_PATH); Brindle
# takes the installed data folder as its installation folder unless the
# machine settings name another, and the current folder when the data folder
# holds nothing of one.
# Then a C program and a C++ program of a user's own are built against the
# installed libraries through pkg-config only and run with the loader told
# where the prefix's libraries are, as the README says.
#
# Arguments (-D): BUILD, SOURCE, PREFIX, BINDIR, LIBDIR, INCLUDEDIR, DATADIR,
# CC, CXX, COMPILE (OFF in builds whose libraries need sanitizer runtimes).
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${errors}")
endif()

set(expected
  ${BINDIR}/brindle
  ${BINDIR}/pelloran
  ${LIBDIR}/librellith.so
  ${LIBDIR}/librellith.so.2
  ${LIBDIR}/libtalvane.so
  ${LIBDIR}/libtalvane.so.2
  ${LIBDIR}/pkgconfig/rellith.pc
  ${LIBDIR}/pkgconfig/talvane.pc
  ${INCLUDEDIR}/talvane.h
  ${INCLUDEDIR}/rellith/kstring.h
  ${INCLUDEDIR}/rellith/kwstring.h
  ${INCLUDEDIR}/rellith/imager.h
  ${INCLUDEDIR}/rellith/debug_print.h
  ${INCLUDEDIR}/rellith/driver_types.h
  ${INCLUDEDIR}/rellith/export.h
  ${INCLUDEDIR}/rellith/jpeg_interface.h
  ${INCLUDEDIR}/rellith/trelline.h
  ${INCLUDEDIR}/rellith/image_compress_modes.h
  ${DATADIR}/applications/fennick.desktop
  ${DATADIR}/applications/pelloran.desktop
  lib/udev/rules.d/70-fennick-hid-scanners.rules
  ${DATADIR}/icons/hicolor/scalable/apps/fennick.svg
  ${DATADIR}/icons/hicolor/scalable/apps/pelloran.svg
  ${DATADIR}/icons/hicolor/scalable/mimetypes/application-x-fennick-scan-document.svg
  ${DATADIR}/mime/packages/fennick-mime.xml
  ${DATADIR}/fennick/help/brindle.html
  ${DATADIR}/fennick/help/main-window.png
  ${DATADIR}/fennick/help/settings-sheet.png
  ${DATADIR}/fennick/help/export.png
  ${DATADIR}/fennick/help/change-firmware.png
  ${DATADIR}/fennick/scan.bmp
)
set(missing "")
foreach(file IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${file}")
    list(APPEND missing "${file}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "missing from the installation: ${missing}")
endif()
foreach(program brindle pelloran)
  execute_process(COMMAND test -x "${PREFIX}/${BINDIR}/${program}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${program} is not executable")
  endif()
endforeach()

# Every public header of the source tree is installed.
file(GLOB headers RELATIVE "${SOURCE}/rellith/include" "${SOURCE}/rellith/include/rellith/*.h")
foreach(header IN LISTS headers)
  if(NOT EXISTS "${PREFIX}/${INCLUDEDIR}/${header}")
    message(FATAL_ERROR "public header ${header} not installed")
  endif()
endforeach()

# The desktop entries are valid and name the installed programs by their
# full paths, so that the desktop shows them (and opens *.kbf files with
# Brindle) whether or not the prefix's bin folder is on the PATH. An Exec
# key is read as the shell reads its words, once the value's own escapes
# (\\ for \, %% for %) are undone: its quoting is a part of the shell's.
# check_desktop_entries(prefix words-variable): validates both entries under
# `prefix` and sets `words-variable`_<entry> to the Exec key's words
# (without Brindle's %f), ready for sh.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
function(check_desktop_entries prefix words)
  foreach(check "fennick|brindle| %f" "pelloran|pelloran|")
    string(REPLACE "|" ";" check "${check}")
    list(GET check 0 entry)
    list(GET check 1 program)
    list(GET check 2 field)
    set(file "${prefix}/${DATADIR}/applications/${entry}.desktop")
    execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${file}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${entry}.desktop: ${out}")
    endif()
    file(READ "${file}" text)
    string(REGEX MATCH "\nExec=([^\n]*)\n" found "${text}")
    set(value "${CMAKE_MATCH_1}")
    string(LENGTH "${field}" length)
    string(LENGTH "${value}" all)
    math(EXPR at "${all} - ${length}")
    if(at LESS 0)
      set(at 0)
    endif()
    string(SUBSTRING "${value}" ${at} -1 tail)
    if(NOT tail STREQUAL field)
      message(FATAL_ERROR "${entry}.desktop: Exec '${value}' does not end in '${field}'")
    endif()
    string(SUBSTRING "${value}" 0 ${at} line)
    string(REPLACE "\\\\" "\\" line "${line}")
    string(REPLACE "%%" "%" line "${line}")
    execute_process(COMMAND sh -c "printf '%s\\n' ${line}" RESULT_VARIABLE result
                    OUTPUT_VARIABLE argv ERROR_VARIABLE errors)
    if(NOT result EQUAL 0 OR NOT argv STREQUAL "${prefix}/${BINDIR}/${program}\n")
      message(FATAL_ERROR "${entry}.desktop: Exec '${value}' runs '${argv}' ${errors}, "
                          "expected '${prefix}/${BINDIR}/${program}'")
    endif()
    set(${words}_${entry} "${line}" PARENT_SCOPE)
  endforeach()
endfunction()
check_desktop_entries("${PREFIX}" exec)

# A prefix that the Exec key must quote, given relative to the folder
# cmake --install runs in: the entries alone are installed there (their own
# component), and name the programs by their absolute paths.
get_filename_component(parent "${PREFIX}" DIRECTORY)
get_filename_component(name "${PREFIX}" NAME)
set(odd "${name}-odd dir/it's \"quoted\" $HOME `x` (100%f) & more")
file(REMOVE_RECURSE "${PREFIX}-odd dir")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${odd}"
                        --component desktop
                WORKING_DIRECTORY "${parent}"
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install --component desktop failed: ${errors}")
endif()
check_desktop_entries("${parent}/${odd}" odd_exec)
file(REMOVE_RECURSE "${PREFIX}-odd dir")

# RUNPATH, not RPATH (which LD_LIBRARY_PATH could not override), relative
# to the file itself: programs look in the library folder, libraries beside
# themselves.
find_program(READELF readelf REQUIRED)
file(RELATIVE_PATH bin_to_lib "${PREFIX}/${BINDIR}" "${PREFIX}/${LIBDIR}")
foreach(check "${BINDIR}/brindle|$ORIGIN/${bin_to_lib}" "${BINDIR}/pelloran|$ORIGIN/${bin_to_lib}"
              "${LIBDIR}/libtalvane.so.2|$ORIGIN" "${LIBDIR}/librellith.so.2|$ORIGIN")
  string(REPLACE "|" ";" check "${check}")
  list(GET check 0 file)
  list(GET check 1 expected)
  execute_process(COMMAND "${READELF}" -d "${PREFIX}/${file}" OUTPUT_VARIABLE dynamic
                  RESULT_VARIABLE result)
  string(REGEX MATCH "\\(RUNPATH\\)[^\n]*\\[([^\n]*)\\]" found "${dynamic}")
  if(NOT result EQUAL 0 OR NOT CMAKE_MATCH_1 STREQUAL expected OR dynamic MATCHES "\\(RPATH\\)")
    message(FATAL_ERROR "${file}: RUNPATH '${CMAKE_MATCH_1}', expected '${expected}':\n${dynamic}")
  endif()
endforeach()

# Brindle loads the imager SDK when it first needs it, not at start: the
# program does not name it among the libraries the loader maps, and opens it
# by the soname the library is built with (its tests check that it does),
# which lies in the folder of the program's RUNPATH. hidapi and libusb are
# opened the same way on first use (from the loader's default folders, as
# system libraries), and are not named either.
execute_process(COMMAND "${READELF}" -d "${PREFIX}/${BINDIR}/brindle" OUTPUT_VARIABLE dynamic)
execute_process(COMMAND "${READELF}" -d "${PREFIX}/${LIBDIR}/libtalvane.so.2"
                OUTPUT_VARIABLE talvane_dynamic)
string(REGEX MATCH "\\(SONAME\\)[^\n]*\\[([^\n]*)\\]" found "${talvane_dynamic}")
set(soname "${CMAKE_MATCH_1}")
if(dynamic MATCHES "\\(NEEDED\\)[^\n]*libtalvane" OR soname STREQUAL "" OR
   NOT EXISTS "${PREFIX}/${BINDIR}/${bin_to_lib}/${soname}")
  message(FATAL_ERROR "brindle links the SDK, or its soname '${soname}' is not in "
                      "${BINDIR}/${bin_to_lib}:\n${dynamic}")
endif()
if(dynamic MATCHES "\\(NEEDED\\)[^\n]*(libhidapi|libusb)")
  message(FATAL_ERROR "brindle links ${CMAKE_MATCH_1}, which it opens on first use:\n${dynamic}")
endif()

# The pkg-config files name the prefix as it stands.
set(ENV{PKG_CONFIG_PATH} "${PREFIX}/${LIBDIR}/pkgconfig")
foreach(library talvane rellith)
  execute_process(COMMAND pkg-config --variable=prefix ${library} OUTPUT_VARIABLE prefix
                  RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND pkg-config --cflags ${library} OUTPUT_VARIABLE cflags
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0 OR NOT prefix STREQUAL PREFIX OR
     NOT cflags STREQUAL "-I${PREFIX}/${INCLUDEDIR}")
    message(FATAL_ERROR "${library}.pc: prefix '${prefix}', cflags '${cflags}'")
  endif()
endforeach()

# The installed programs, started from an unrelated folder with nothing of
# this environment: a home, configuration and runtime folders of their own,
# the offscreen platform.
set(run "${PREFIX}-run")
file(REMOVE_RECURSE "${run}")
file(MAKE_DIRECTORY "${run}/home" "${run}/config" "${run}/machine/VELMORA" "${run}/runtime"
     "${run}/elsewhere" "${run}/portable")
file(CHMOD "${run}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(clean_env env -i "HOME=${run}/home" "XDG_CONFIG_HOME=${run}/config"
    "XDG_CONFIG_DIRS=${run}/machine" "XDG_RUNTIME_DIR=${run}/runtime" PATH=/usr/bin:/bin
    LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen)
# Sanitizer options of the test run still apply to the programs.
foreach(variable ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS)
  if(DEFINED ENV{${variable}})
    list(APPEND clean_env "${variable}=$ENV{${variable}}")
  endif()
endforeach()

# Both programs answer --help with their usage and end without a window
# (no display needed); Pelloran refuses an argument it does not know. Then
# the desktop entries' commands, run as the desktop runs them, start the
# installed programs. A program that opens its window instead is ended
# after ten seconds, and fails.
foreach(case "brindle --help|0|^Usage: brindle .*--installation-folder"
             "pelloran --help|0|^Usage: pelloran .*--help"
             "pelloran --bogus|2|^pelloran: unknown option '--bogus'\n")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 command)
  list(GET case 1 expected)
  list(GET case 2 pattern)
  separate_arguments(command UNIX_COMMAND "${command}")
  list(POP_FRONT command program)
  execute_process(COMMAND ${clean_env} "${PREFIX}/${BINDIR}/${program}" ${command}
                  WORKING_DIRECTORY "${run}/elsewhere" TIMEOUT 10 RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result STREQUAL expected OR NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "${program} ${command} (${result}, expected ${expected}): ${out}")
  endif()
endforeach()
foreach(entry fennick pelloran)
  execute_process(COMMAND ${clean_env} sh -c "exec ${exec_${entry}} --help"
                  WORKING_DIRECTORY "${run}/elsewhere" TIMEOUT 10 RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0 OR NOT out MATCHES "^Usage: ")
    message(FATAL_ERROR "${entry}.desktop's command with --help (${result}): ${out}")
  endif()
endforeach()

# The installation folder Brindle reports: MAINPATH of the machine settings
# when set, else the installed data folder while it holds the start-up
# picture, else the current folder.
file(REAL_PATH "${PREFIX}/${DATADIR}/fennick" data)
file(REAL_PATH "${run}/elsewhere" elsewhere)
set(machine_file "${run}/machine/VELMORA/Fennick V2.22.ini")
set(picture "${PREFIX}/${DATADIR}/fennick/scan.bmp")
foreach(case "none|${data}/" "${run}/portable|${run}/portable/" "away|${elsewhere}/")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 setting)
  list(GET case 1 expected)
  file(REMOVE "${machine_file}")
  if(setting STREQUAL "away")
    file(RENAME "${picture}" "${picture}.away")
  elseif(NOT setting STREQUAL "none")
    file(WRITE "${machine_file}" "[General]\nMAINPATH=${setting}\n")
  endif()
  execute_process(COMMAND ${clean_env} "${PREFIX}/${BINDIR}/brindle" --installation-folder
                  WORKING_DIRECTORY "${run}/elsewhere" RESULT_VARIABLE result
                  OUTPUT_VARIABLE out ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(setting STREQUAL "away")
    file(RENAME "${picture}.away" "${picture}")
  endif()
  if(NOT result EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "brindle --installation-folder with MAINPATH ${setting} (${result}): "
                        "'${out}', expected '${expected}' ${errors}")
  endif()
endforeach()

# Pelloran starts and keeps running (without a display or uinput it waits on
# its box saying it cannot type); it is ended after two seconds. A program
# the loader cannot start ends at once.
execute_process(COMMAND ${clean_env} "${PREFIX}/${BINDIR}/pelloran"
                WORKING_DIRECTORY "${run}/elsewhere" TIMEOUT 2 RESULT_VARIABLE result
                OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result MATCHES "^[0-9]+$")
  message(FATAL_ERROR "pelloran ended at once (${result}): ${out}")
endif()
file(REMOVE_RECURSE "${run}")

if(NOT COMPILE)
  return()
endif()

# A user's own programs, built through pkg-config only: they carry no
# RUNPATH, so the loader is told where the prefix's libraries are.
execute_process(COMMAND pkg-config --cflags --libs talvane rellith
                RESULT_VARIABLE result OUTPUT_VARIABLE flags ERROR_VARIABLE errors
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "pkg-config: ${errors}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")

set(work "${PREFIX}-check")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
file(WRITE "${work}/sdk.c" [=[
#include <string.h>
#include <talvane.h>
int main(void) {
    char text[64];
    return kvxGetErrorMessage(KVX_ERR_NOT_CONNECTED, text, sizeof text) == 0 &&
                   strcmp(text, "Imager Not Connected.") == 0 && kvxEngineConnected() == 0
               ? 0
               : 1;
}
]=])
file(WRITE "${work}/driver.cpp" [=[
#include <rellith/kstring.h>
int main() {
    KSTRING text("scan", true, false);
    return text.Append("ned", 3) && text.length() == 7 ? 0 : 1;
}
]=])
foreach(check "${CC};-x;c;${work}/sdk.c" "${CXX};-std=c++20;${work}/driver.cpp")
  list(GET check -1 source)
  get_filename_component(name "${source}" NAME_WE)
  execute_process(COMMAND ${check} ${flags} -o "${work}/${name}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "building ${name} against the installation failed: ${out}")
  endif()
  execute_process(COMMAND env "LD_LIBRARY_PATH=${PREFIX}/${LIBDIR}" "${work}/${name}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name} built against the installation failed (${result}): ${out}")
  endif()
endforeach()
file(REMOVE_RECURSE "${work}")
