include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS framekit EXPORT framekitTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Public headers install flat into include/framekit, the way a client includes them; the
# installed target names that folder once.
target_include_directories(framekit PUBLIC
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/framekit>)
foreach(dir IN LISTS FRAMEKIT_PUBLIC_DIRS)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${dir}/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/framekit
    FILES_MATCHING PATTERN "*.h"
    PATTERN "private" EXCLUDE)
endforeach()

install(EXPORT framekitTargets NAMESPACE framekit::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/framekit)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/framekitConfig.cmake.in
  ${CMAKE_BINARY_DIR}/framekitConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/framekit)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/framekitConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/framekitConfig.cmake ${CMAKE_BINARY_DIR}/framekitConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/framekit)

# The .pc file finds its prefix from where it lies, so an install to any --prefix works.
file(RELATIVE_PATH FRAMEKIT_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" FRAMEKIT_PC_TO_PREFIX "${FRAMEKIT_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/framekit.pc.in ${CMAKE_BINARY_DIR}/framekit.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/framekit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
