# The package files of an installed tq4ls: a CMake package for
# find_package(tq4ls 3.0 CONFIG) and a pkg-config file (tq4ls.pc). Both are
# relocatable: they find the prefix from their own place in it, so that
# cmake --install --prefix <any folder> gives a working package.
include(CMakePackageConfigHelpers)

# The targets: tq4ls::runtime, the library a host links, and the programs
# tq4ls::kavelctl and tq4ls::go_stub_server.
install(EXPORT tq4lsTargets NAMESPACE tq4ls:: DESTINATION ${Q9_INSTALL_CMAKEDIR} COMPONENT development)

set(Q9_MODULE_FILE ${Q9_INSTALL_MODULEDIR}/${CMAKE_SHARED_LIBRARY_PREFIX}tq4ls_dll${CMAKE_SHARED_LIBRARY_SUFFIX})
set(Q9_MAIN_PROGID tq4ls_dll.COleKavel.3)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tq4lsConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/package/tq4lsConfig.cmake
  INSTALL_DESTINATION ${Q9_INSTALL_CMAKEDIR}
  PATH_VARS Q9_MODULE_FILE Q9_INSTALL_DEMODIR CMAKE_INSTALL_BINDIR)
# 3.x hosts take any 3.y with y at least the version they ask for.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/package/tq4lsConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/package/tq4lsConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/package/tq4lsConfigVersion.cmake
  DESTINATION ${Q9_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config: the prefix is taken from the folder of the .pc file.
set(q9_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH q9_pc_to_prefix /${q9_pc_dir} /)
string(REGEX REPLACE "/$" "" q9_pc_to_prefix "${q9_pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tq4ls.pc.in ${CMAKE_CURRENT_BINARY_DIR}/package/tq4ls.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/package/tq4ls.pc DESTINATION ${q9_pc_dir} COMPONENT development)
