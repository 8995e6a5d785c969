# Run paths (RUNPATH) of what the build makes.
#
# An empty or relative entry in a run path is a folder the loader takes from
# the current folder, so a program started from a folder others can write
# would load their libraries. CMake itself gives the installed targets such
# entries in the build tree: to change a build-tree run path into the
# installed one in place, it pads the build-tree one with empty entries
# (":"). So the installed targets are linked, in the build tree too, with a
# run path of our own making instead (BUILD_WITH_INSTALL_RPATH), in which
# every entry is absolute or $ORIGIN-based:
#   - the build folders of the project's shared libraries the target links,
#     and its BUILD_RPATH (the folders of those it loads at run time), so
#     that it runs in the build tree;
#   - then the installed run path itself ($ORIGIN-based: in the build tree
#     it names a folder of the build tree, the file's own or one beside it).
# Installing sets the installed run path in place, which always fits as it
# is a part of the longer one. Targets that are not installed keep CMake's
# build-tree run path, which CMake does not pad.

# fennick_install_run_path(target DESTINATION folder [COMPONENT component]):
# call after install(TARGETS target ...), with the destination and component
# the target's file is installed with.
function(fennick_install_run_path target)
  cmake_parse_arguments(RP "" "DESTINATION;COMPONENT" "" ${ARGN})
  if(NOT RP_DESTINATION)
    message(FATAL_ERROR "fennick_install_run_path(${target}): no DESTINATION")
  endif()
  get_target_property(installed ${target} INSTALL_RPATH)
  if(NOT installed)
    message(FATAL_ERROR "fennick_install_run_path(${target}): no INSTALL_RPATH")
  endif()
  set(folders)
  fennick_linked_targets(${target} linked)
  foreach(lib IN LISTS linked)
    get_target_property(type ${lib} TYPE)
    get_target_property(imported ${lib} IMPORTED)
    if(type STREQUAL "SHARED_LIBRARY" AND NOT imported)
      list(APPEND folders "$<TARGET_FILE_DIR:${lib}>")
    endif()
  endforeach()
  get_target_property(build ${target} BUILD_RPATH)
  if(build)
    list(APPEND folders ${build})
  endif()
  list(REMOVE_DUPLICATES folders)
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${folders};${installed}")

  if(IS_ABSOLUTE "${RP_DESTINATION}")
    set(file "\$ENV{DESTDIR}${RP_DESTINATION}/$<TARGET_FILE_NAME:${target}>")
  else()
    set(file "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${RP_DESTINATION}/$<TARGET_FILE_NAME:${target}>")
  endif()
  list(JOIN installed ":" value)
  set(component)
  if(RP_COMPONENT)
    set(component COMPONENT ${RP_COMPONENT})
  endif()
  install(CODE "file(RPATH_SET FILE \"${file}\" NEW_RPATH [[${value}]])" ${component})
endfunction()

# fennick_list_binaries(file): writes `file` when the build system is
# generated, naming every program and shared library the build makes (in
# every folder), one a line. Call it once every folder has been added.
function(fennick_list_binaries file)
  set(lines "")
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
        string(APPEND lines "$<TARGET_FILE:${target}>\n")
      endif()
    endforeach()
  endwhile()
  file(GENERATE OUTPUT ${file} CONTENT "${lines}")
endfunction()
