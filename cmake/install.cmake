# What `cmake --install` puts in place: the library (with its SONAME links
# on Linux; the DLL and its import library on Windows), the public header
# with its status-text and version companions, the tool, a CMake package and a pkg-config
# file. The Python package installs itself (python/CMakeLists.txt).
include(CMakePackageConfigHelpers)

set(QOR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qor488config)

install(TARGETS qor488config EXPORT qor488configTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/qor488config.h ${PROJECT_SOURCE_DIR}/include/qor488config_status.h
  ${QOR_GENERATED_INCLUDE_DIR}/qor488config_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS qor488cfg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(EXPORT qor488configTargets NAMESPACE qor488config:: DESTINATION ${QOR_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qor488configConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qor488configConfig.cmake INSTALL_DESTINATION ${QOR_CMAKE_DIR})
# Same major version: the SONAME changes with it.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qor488configConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qor488configConfig.cmake ${PROJECT_BINARY_DIR}/qor488configConfigVersion.cmake
  DESTINATION ${QOR_CMAKE_DIR})

file(RELATIVE_PATH QOR_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QOR_PC_TO_PREFIX "${QOR_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/qor488config.pc.in ${PROJECT_BINARY_DIR}/qor488config.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qor488config.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
