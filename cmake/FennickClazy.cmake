# clazy, Qt's static analyser, over the Qt code. Two ways, the same checks
# on the same files:
#   FENNICK_CLAZY=ON (clang builds: scripts/configure asan) loads clazy into
#     the compiles of the Qt code, where warnings are errors: a finding fails
#     the build. clazy passes over classes and signals in a file compiled
#     with a precompiled header, so those targets do without them there. On a
#     fresh build this costs a little less than analysing the files apart,
#     and a later build analyses only what changed.
#   scripts/clazy BUILD analyses the files without building, with the
#     compile commands of a configured and built folder (scripts/test runs it
#     on build/ when the clang pass is skipped). It reads the files and the
#     checks from BUILD/clazy/settings, which fennick_clazy() writes.
option(FENNICK_CLAZY "Load clazy into the compiles of the Qt code (clang only)" OFF)

# The checks: levels 0 and 1, and the missing Q_OBJECT. A check whose advice
# does not fit this code is turned off here, and only here, with the reason.
set(FENNICK_CLAZY_CHECKS
  level0 level1 missing-qobject-macro
  # A global with a constructor slows the loading of a shared library that
  # holds it. The Qt code is static libraries linked into the two programs
  # and their tests, whose global tables and texts are built once as they
  # start, and GoogleTest registers every TEST through such a global.
  no-non-pod-global-static)

if(FENNICK_CLAZY)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "FENNICK_CLAZY needs clang: clazy is a clang plugin")
  endif()
  find_library(FENNICK_CLAZY_PLUGIN NAMES ClazyPlugin.so ClazyPlugin)
  if(NOT FENNICK_CLAZY_PLUGIN)
    message(FATAL_ERROR "FENNICK_CLAZY: the clazy plugin (ClazyPlugin.so) was not found; "
                        "scripts/deps installs it (Debian package clazy)")
  endif()
endif()

# `text` with the characters that mean something in a regular expression
# escaped.
function(fennick_regex_escape text out)
  string(REGEX REPLACE "([][\\\\.^$|()?*+{}])" "\\\\\\1" escaped "${text}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

# fennick_clazy(folder...): the targets built in these source folders (and
# the folders below them) that use Qt are analysed; their own headers too,
# Qt's and generated files (moc's among them) not.
function(fennick_clazy)
  set(pending)
  foreach(folder IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND pending ${folder})
  endforeach()
  set(targets)
  while(pending)
    list(POP_FRONT pending folder)
    get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    get_property(built DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND pending ${below})
    foreach(target IN LISTS built)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        fennick_links(${target} Qt6::Core qt)
        if(qt)
          list(APPEND targets ${target})
        endif()
      endif()
    endforeach()
  endwhile()

  # Findings are reported in the files of these folders; never in the build
  # folder, where moc's and the resource compiler's files are written.
  set(folders)
  foreach(folder IN LISTS ARGN)
    fennick_regex_escape("${folder}" folder)
    list(APPEND folders "${folder}")
  endforeach()
  list(JOIN folders "|" folders)
  fennick_regex_escape("${PROJECT_SOURCE_DIR}" source)
  fennick_regex_escape("${PROJECT_BINARY_DIR}" binary)
  set(header_filter "^${source}/(${folders})/")
  set(ignore_dirs "^${binary}/")
  list(JOIN FENNICK_CLAZY_CHECKS "," checks)

  set(sources)
  foreach(target IN LISTS targets)
    get_target_property(folder ${target} SOURCE_DIR)
    get_target_property(files ${target} SOURCES)
    foreach(file IN LISTS files)
      if(NOT file MATCHES "\\.cpp$" OR file MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${folder})
      get_source_file_property(generated ${file} TARGET_DIRECTORY ${target} GENERATED)
      if(NOT generated)
        list(APPEND sources ${file})
      endif()
    endforeach()
    if(FENNICK_CLAZY)
      set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
      target_compile_options(${target} PRIVATE
        "SHELL:-Xclang -load -Xclang ${FENNICK_CLAZY_PLUGIN}"
        "SHELL:-Xclang -add-plugin -Xclang clazy"
        "SHELL:-Xclang -plugin-arg-clazy -Xclang ${checks}")
      # The plugin reads where to report from its environment.
      set(launcher ${CMAKE_COMMAND} -E env "CLAZY_HEADER_FILTER=${header_filter}"
                   "CLAZY_IGNORE_DIRS=${ignore_dirs}")
      get_target_property(before ${target} CXX_COMPILER_LAUNCHER)
      if(before)
        list(APPEND launcher ${before})
      endif()
      set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES sources)
  list(SORT sources)

  set(settings "checks ${checks}\nheader-filter ${header_filter}\nignore-dirs ${ignore_dirs}\n")
  foreach(file IN LISTS sources)
    string(APPEND settings "source ${file}\n")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/clazy/settings "${settings}")
endfunction()
