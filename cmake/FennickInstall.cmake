# Installation of Rellith's public headers, of the two libraries' pkg-config
# files and of the two programs' desktop entries. The shared objects,
# Talvane's header, the programs, their icons, the file type and the user
# guide are installed beside their targets.
#
#   sudo cmake --install build --prefix /usr/local
#   pkg-config --cflags --libs rellith talvane
include(GNUInstallDirs)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/rellith/include/rellith
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")

# fennick_install_pkg_config(library [COMPONENT component]): installs
# <library>.pc, made from cmake/<library>.pc.in by
# cmake/FennickPkgConfigFile.cmake when the installation runs, so that it
# names the prefix installed into (the one given to cmake --install --prefix
# included) as it stands. Its version is the library's.
function(fennick_install_pkg_config library)
  cmake_parse_arguments(PC "" "COMPONENT" "" ${ARGN})
  if(PC_COMPONENT)
    set(component COMPONENT ${PC_COMPONENT})
  endif()
  get_target_property(version ${library} VERSION)
  install(CODE "
    set(FENNICK_PC_TEMPLATE [[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${library}.pc.in]])
    set(FENNICK_PC_STAGING [[${PROJECT_BINARY_DIR}/pkgconfig]])
    set(FENNICK_PC_LIBDIR [[${CMAKE_INSTALL_LIBDIR}]])
    set(FENNICK_PC_INCLUDEDIR [[${CMAKE_INSTALL_INCLUDEDIR}]])
    set(FENNICK_PC_VERSION [[${version}]])
    include([[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/FennickPkgConfigFile.cmake]])"
    ${component})
endfunction()

fennick_install_pkg_config(talvane COMPONENT talvane)
fennick_install_pkg_config(rellith)

# fennick_install_desktop_entry(template program): installs the program's
# desktop entry, made from `template` by cmake/FennickDesktopEntry.cmake when
# the installation runs, so that its Exec key names the installed program by
# its full path under the prefix installed into. Component "desktop".
function(fennick_install_desktop_entry template program)
  install(CODE "
    set(FENNICK_DESKTOP_TEMPLATE [[${PROJECT_SOURCE_DIR}/${template}]])
    set(FENNICK_DESKTOP_STAGING [[${PROJECT_BINARY_DIR}/desktop]])
    set(FENNICK_DESKTOP_PROGRAM [[${program}]])
    set(FENNICK_DESKTOP_BINDIR [[${CMAKE_INSTALL_BINDIR}]])
    set(FENNICK_DESKTOP_DATADIR [[${CMAKE_INSTALL_DATADIR}]])
    include([[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/FennickDesktopEntry.cmake]])"
    COMPONENT desktop)
endfunction()

if(FENNICK_BUILD_GUI)
  fennick_install_desktop_entry(brindle/res/desktop/fennick.desktop.in brindle)
  fennick_install_desktop_entry(pelloran/desktop/pelloran.desktop.in pelloran)
endif()
