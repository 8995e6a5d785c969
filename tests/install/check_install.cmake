# Installs the build into a fresh prefix and checks that every deliverable is
# there: both programs, both libraries with their public headers and
# pkg-config files, the desktop entries, icons, file type, user guide with
# its screenshots and Brindle's start-up picture.
# Then a C program and a C++ program are built against the installed
# libraries through pkg-config and run.
#
# Arguments (-D): BUILD, PREFIX, BINDIR, LIBDIR, INCLUDEDIR, DATADIR, CC, CXX,
# COMPILE (OFF in builds whose libraries need sanitizer runtimes).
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

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  foreach(entry fennick pelloran)
    execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${PREFIX}/${DATADIR}/applications/${entry}.desktop"
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${entry}.desktop: ${out}")
    endif()
  endforeach()
endif()

if(NOT COMPILE)
  return()
endif()

# Build and run against the installation, found through pkg-config only.
set(ENV{PKG_CONFIG_PATH} "${PREFIX}/${LIBDIR}/pkgconfig")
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
file(WRITE "${work}/sdk.c" "#include <talvane.h>\nint main(void) { return 0; }\n")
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
  execute_process(COMMAND ${check} ${flags} -Wl,-rpath,${PREFIX}/${LIBDIR} -o "${work}/${name}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "building ${name} against the installation failed: ${out}")
  endif()
  execute_process(COMMAND "${work}/${name}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name} built against the installation failed: ${result}")
  endif()
endforeach()
file(REMOVE_RECURSE "${work}")
