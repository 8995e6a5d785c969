# Installation of Rellith's public headers and of the two libraries'
# pkg-config files. The shared objects, Talvane's header, the programs, their
# desktop entries and the user guide are installed beside their targets.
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
