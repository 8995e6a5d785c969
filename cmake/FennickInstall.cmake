# Installation of Rellith's public headers and pkg-config file. The shared
# objects, Talvane's header and pkg-config file, the programs, their desktop
# entries and the user guide are installed beside their targets.
#
#   cmake --install build --prefix /usr/local
#   pkg-config --cflags --libs rellith talvane
include(GNUInstallDirs)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/rellith/include/rellith
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")

# The pkg-config file names the prefix relative to its own folder, so an
# installation can be moved (or made with --prefix) and still be found.
file(RELATIVE_PATH FENNICK_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" FENNICK_PC_PREFIX "${FENNICK_PC_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/rellith.pc.in
               ${PROJECT_BINARY_DIR}/pkgconfig/rellith.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/rellith.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
