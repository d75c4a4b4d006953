# What `cmake --install` puts in place, and the Debian package made of it.
#
#   bin/quorvane                                the program (with the window)
#   share/applications/quorvane.desktop         its menu entry
#   share/icons/hicolor/*/apps/quorvane.*       its icon, SVG and PNG sizes
#   include/quorvane/uBigIntCore.h, uBigInt.h   the library's interface
#   lib/libquorvane-bigint.a, .so.*             static and shared library
#   lib/cmake/Quorvane/                         find_package(Quorvane)
#   lib/pkgconfig/quorvane-bigint.pc            pkg-config
include(CMakePackageConfigHelpers)

set(QUORVANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvane)

install(FILES ${CMAKE_SOURCE_DIR}/bigint/uBigIntCore.h ${CMAKE_SOURCE_DIR}/bigint/uBigInt.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvane COMPONENT development)
install(TARGETS bigint bigint_shared EXPORT QuorvaneTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
                NAMELINK_COMPONENT development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(EXPORT QuorvaneTargets NAMESPACE Quorvane:: DESTINATION ${QUORVANE_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuorvaneConfig.cmake.in
  ${CMAKE_BINARY_DIR}/QuorvaneConfig.cmake INSTALL_DESTINATION ${QUORVANE_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/QuorvaneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/QuorvaneConfig.cmake ${CMAKE_BINARY_DIR}/QuorvaneConfigVersion.cmake
        DESTINATION ${QUORVANE_CMAKE_DIR} COMPONENT development)

# pkg-config: every path relative to the file itself, so the same file
# serves the package (/usr) and any prefix `cmake --install --prefix` picks.
set(QUORVANE_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH QUORVANE_PC_TO_PREFIX /prefix/${QUORVANE_PC_DIR} /prefix)
# What a static link needs besides the library: its threads.
set(QUORVANE_PC_LIBS_PRIVATE "")
if(QUORVANE_THREADS_PACKAGE STREQUAL "TBB")
  set(QUORVANE_PC_LIBS_PRIVATE "-ltbb")
elseif(QUORVANE_THREADS_PACKAGE STREQUAL "OpenMP")
  set(QUORVANE_PC_LIBS_PRIVATE "${OpenMP_CXX_FLAGS}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/quorvane-bigint.pc.in
  ${CMAKE_BINARY_DIR}/quorvane-bigint.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/quorvane-bigint.pc
        DESTINATION ${QUORVANE_PC_DIR} COMPONENT development)

if(TARGET quorvane)
  install(TARGETS quorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  if(UNIX AND NOT APPLE)
    install(FILES ${CMAKE_SOURCE_DIR}/data/quorvane.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT runtime)
    install(FILES ${CMAKE_SOURCE_DIR}/data/icons/quorvane.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT runtime)
    foreach(size ${QUORVANE_ICON_SIZES})
      install(FILES ${CMAKE_SOURCE_DIR}/data/icons/quorvane-${size}.png
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
              RENAME quorvane.png COMPONENT runtime)
    endforeach()
  endif()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
