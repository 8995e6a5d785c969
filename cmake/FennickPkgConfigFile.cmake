# Run by cmake --install (fennick_install_pkg_config): writes one pkg-config
# file whose prefix is the one being installed into, without a trailing
# slash, and installs it into the library folder's pkgconfig folder (DESTDIR
# honoured, listed in the install manifest). An installation that is moved
# afterwards is still found with pkg-config --define-prefix.
#
# Variables: FENNICK_PC_TEMPLATE, FENNICK_PC_STAGING, FENNICK_PC_LIBDIR,
# FENNICK_PC_INCLUDEDIR (relative to the prefix or absolute),
# FENNICK_PC_VERSION.
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix MATCHES "^(.*[^/])/+$")
  set(prefix "${CMAKE_MATCH_1}")
endif()
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${FENNICK_PC_${kind}}")
    set(${kind} "${FENNICK_PC_${kind}}")
  else()
    set(${kind} "\${prefix}/${FENNICK_PC_${kind}}")
  endif()
endforeach()
set(libdir "${LIBDIR}")
set(includedir "${INCLUDEDIR}")
set(version "${FENNICK_PC_VERSION}")

# Staged in a folder of this installation's own, so that installations into
# other prefixes running at the same time each keep theirs.
string(MD5 installation "$ENV{DESTDIR}|${prefix}")
get_filename_component(name "${FENNICK_PC_TEMPLATE}" NAME_WE)
set(staged "${FENNICK_PC_STAGING}/${installation}/${name}.pc")
configure_file("${FENNICK_PC_TEMPLATE}" "${staged}" @ONLY)
string(REPLACE "\${prefix}" "${prefix}" destination "${libdir}/pkgconfig")
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${staged}")
