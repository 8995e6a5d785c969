# Installation of the two libraries: the shared objects, their public
# headers and pkg-config files. (The programs, their desktop entries and the
# user guide are installed beside their targets.)
#
#   cmake --install build --prefix /usr/local
#   pkg-config --cflags --libs rellith talvane
include(GNUInstallDirs)

# librellith sits beside libtalvane: the installed libtalvane finds it there
# whatever the prefix.
set_target_properties(talvane PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS rellith talvane
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/rellith/include/rellith
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_SOURCE_DIR}/talvane/include/talvane.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The pkg-config files name the prefix relative to their own folder, so an
# installation can be moved (or made with --prefix) and still be found.
file(RELATIVE_PATH FENNICK_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" FENNICK_PC_PREFIX "${FENNICK_PC_PREFIX}")
foreach(library rellith talvane)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${library}.pc.in
                 ${PROJECT_BINARY_DIR}/pkgconfig/${library}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${library}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
