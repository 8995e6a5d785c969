# Libraries the programs open when they first need them (dlopen) instead of
# linking them, so that the loader does not map them at every start.

# fennick_open_at_run_time(target prefix definition): lets `target` compile
# against the headers of the library that pkg_check_modules(<prefix>
# IMPORTED_TARGET ...) found, without linking it, and defines `definition`
# as the library's soname (a string), read from the library file at
# configure time.
function(fennick_open_at_run_time target prefix definition)
  set(file "")
  foreach(library IN LISTS ${prefix}_LINK_LIBRARIES)
    if(library MATCHES "\\.so(\\.[0-9.]+)?$")
      set(file "${library}")
      break()
    endif()
  endforeach()
  if(NOT file)
    message(FATAL_ERROR "no shared library among pkg-config's ${prefix} libraries: "
                        "'${${prefix}_LINK_LIBRARIES}'")
  endif()
  if(NOT CMAKE_OBJDUMP)
    message(FATAL_ERROR "objdump is needed to read the soname of ${file}")
  endif()
  execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${file}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE dump ERROR_VARIABLE errors)
  string(REGEX MATCH "\n[ \t]*SONAME[ \t]+([^ \t\n]+)" found "${dump}")
  if(NOT result EQUAL 0 OR NOT found)
    message(FATAL_ERROR "cannot read the SONAME of ${file} (pkg-config ${prefix}): ${errors}")
  endif()
  target_include_directories(${target} SYSTEM PRIVATE
    $<TARGET_PROPERTY:PkgConfig::${prefix},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(${target} PRIVATE
    $<TARGET_PROPERTY:PkgConfig::${prefix},INTERFACE_COMPILE_OPTIONS>)
  target_compile_definitions(${target} PRIVATE ${definition}="${CMAKE_MATCH_1}")
endfunction()
