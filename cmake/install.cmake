# What `cmake --install` puts in place: the library (with its SONAME links
# on Linux; the DLL and its import libraries on Windows, qor488config.dll.a
# for GCC and Clang, qor488config.lib for Visual Studio), stripped, the public header
# with its status-text and version companions, the tool, a CMake package and a pkg-config
# file, and the examples. The Python package installs itself (python/CMakeLists.txt).
include(CMakePackageConfigHelpers)

set(QOR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qor488config)

install(TARGETS qor488config EXPORT qor488configTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(QOR_MSVC_IMPORT_LIBRARY)
  install(FILES ${QOR_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/qor488config.h ${PROJECT_SOURCE_DIR}/include/qor488config_status.h
  ${QOR_GENERATED_INCLUDE_DIR}/qor488config_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS qor488cfg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Installed binaries carry no debug information: the loader maps the whole
# image on every load, and in the DLL it is most of the file. It is kept in
# <target>.debug beside the build's binary, which keeps its own, and the
# installed file names it (.gnu_debuglink), as distributions ship them; the
# `debug` component installs it in .debug/ beside the binary, where
# debuggers look. A packager that strips by itself turns this off.
option(QOR_INSTALL_STRIPPED "Install binaries stripped, their debug information in separate files" ON)
function(qor_install_stripped target destination)
  if(NOT QOR_INSTALL_STRIPPED OR NOT CMAKE_OBJCOPY)
    return()
  endif()
  set(debug ${CMAKE_BINARY_DIR}/bin/${target}.debug)
  add_custom_command(OUTPUT ${debug}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug}
    DEPENDS ${target} VERBATIM)
  add_custom_target(${target}_debug_information ALL DEPENDS ${debug})
  install(CODE "
    set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/$<TARGET_FILE_NAME:${target}>\")
    execute_process(COMMAND ${CMAKE_OBJCOPY} --strip-unneeded
      --add-gnu-debuglink=${debug} \"\${installed}\" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"cannot strip \${installed}\")
    endif()")
  install(FILES ${debug} DESTINATION ${destination}/.debug COMPONENT debug EXCLUDE_FROM_ALL)
endfunction()
if(WIN32)
  qor_install_stripped(qor488config ${CMAKE_INSTALL_BINDIR})
else()
  qor_install_stripped(qor488config ${CMAKE_INSTALL_LIBDIR})
endif()
qor_install_stripped(qor488cfg ${CMAKE_INSTALL_BINDIR})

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

# The examples, as a consumer builds them against this install (each has its
# CMake file; the header's worked example is change_board).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
