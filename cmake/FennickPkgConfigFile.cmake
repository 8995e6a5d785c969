# Run by cmake --install (fennick_install_pkg_config): writes one pkg-config
# file whose prefix is the one being installed into, without a trailing
# slash, and installs it into the library folder's pkgconfig folder. An
# installation that is moved afterwards is still found with pkg-config
# --define-prefix.
#
# Variables: FENNICK_PC_TEMPLATE, FENNICK_PC_STAGING, FENNICK_PC_LIBDIR,
# FENNICK_PC_INCLUDEDIR (relative to the prefix or absolute),
# FENNICK_PC_VERSION.
include("${CMAKE_CURRENT_LIST_DIR}/FennickInstallTime.cmake")
fennick_install_prefix(prefix)
fennick_install_folder(libdir "${FENNICK_PC_LIBDIR}" "\${prefix}")
fennick_install_folder(includedir "${FENNICK_PC_INCLUDEDIR}" "\${prefix}")
set(version "${FENNICK_PC_VERSION}")

string(REPLACE "\${prefix}" "${prefix}" destination "${libdir}/pkgconfig")
fennick_install_configured("${FENNICK_PC_TEMPLATE}" "${FENNICK_PC_STAGING}" "${destination}")
