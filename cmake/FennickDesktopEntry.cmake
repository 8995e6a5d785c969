# Run by cmake --install (fennick_install_desktop_entry): writes a program's
# desktop entry with its Exec key naming the installed program by its full
# path, so that the desktop shows the entry and opens files with it whether
# or not the prefix's bin folder is on the PATH, and installs it into the
# data folder's applications folder.
#
# Variables: FENNICK_DESKTOP_TEMPLATE (its Exec key holds @program@),
# FENNICK_DESKTOP_STAGING, FENNICK_DESKTOP_PROGRAM, FENNICK_DESKTOP_BINDIR
# and FENNICK_DESKTOP_DATADIR (relative to the prefix or absolute).
include("${CMAKE_CURRENT_LIST_DIR}/FennickInstallTime.cmake")
fennick_install_prefix(prefix)
fennick_install_folder(bindir "${FENNICK_DESKTOP_BINDIR}" "${prefix}")
fennick_install_folder(datadir "${FENNICK_DESKTOP_DATADIR}" "${prefix}")
set(path "${bindir}/${FENNICK_DESKTOP_PROGRAM}")

# The path as one argument of an Exec key: a key's value is one line, and
# a path holding a reserved character (a space, a quote, $ and the like) is
# quoted, with ", `, $ and \ escaped inside the quotes; a literal % is
# written %%; then every \ of the value is doubled, as in any string value.
foreach(code RANGE 1 31)
  list(APPEND control_codes ${code})
endforeach()
string(ASCII ${control_codes} 127 controls)
if(path MATCHES "[${controls}]")
  message(FATAL_ERROR "A desktop entry cannot name a program whose path holds a control "
                      "character (a line break, a tab): '${path}'. Install into another prefix.")
endif()
set(program "${path}")
if(program MATCHES "[ \"'\\\\><~|&;$*?#`()]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" program "${program}")
  set(program "\"${program}\"")
endif()
string(REPLACE "%" "%%" program "${program}")
string(REPLACE "\\" "\\\\" program "${program}")

fennick_install_configured("${FENNICK_DESKTOP_TEMPLATE}" "${FENNICK_DESKTOP_STAGING}"
                           "${datadir}/applications")
