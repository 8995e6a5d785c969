# Helpers of the scripts that cmake --install runs to write a file that names
# the prefix being installed into (the one given to cmake --install --prefix
# included): FennickPkgConfigFile.cmake and FennickDesktopEntry.cmake.

# fennick_install_prefix(out): the installation's prefix as an absolute path
# (a relative --prefix is taken from the folder cmake --install runs in, as
# the files are) without a trailing slash.
function(fennick_install_prefix out)
  get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  if(prefix MATCHES "^(.*[^/])/+$")
    set(prefix "${CMAKE_MATCH_1}")
  endif()
  set(${out} "${prefix}" PARENT_SCOPE)
endfunction()

# fennick_install_folder(out folder base): `folder` when it is absolute,
# else `folder` under `base` (the prefix, or pkg-config's ${prefix}).
function(fennick_install_folder out folder base)
  if(IS_ABSOLUTE "${folder}")
    set(${out} "${folder}" PARENT_SCOPE)
  else()
    set(${out} "${base}/${folder}" PARENT_SCOPE)
  endif()
endfunction()

# fennick_install_configured(template staging destination): configures
# `template` (@VAR@ only, with the caller's variables) into a folder of
# `staging` of this installation's own, so that installations into other
# prefixes running at the same time each keep theirs, and installs it into
# `destination` (absolute; DESTDIR honoured, listed in the install manifest).
# The installed file keeps the template's name less its ".in".
function(fennick_install_configured template staging destination)
  fennick_install_prefix(prefix)
  string(MD5 installation "$ENV{DESTDIR}|${prefix}")
  get_filename_component(name "${template}" NAME)
  string(REGEX REPLACE "\\.in$" "" name "${name}")
  set(staged "${staging}/${installation}/${name}")
  configure_file("${template}" "${staged}" @ONLY)
  file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${staged}")
endfunction()
