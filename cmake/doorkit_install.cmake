# The door kit installed for other door authors (component doorkit, not in
# the Debian package of the programs): its libraries, the public header
# doorkit/door.h with the headers it includes, a CMake package
# (find_package(vokdoorkit), target vokdoorkit::door) and a pkg-config file.
include(CMakePackageConfigHelpers)

set(vok_kit_includedir ${CMAKE_INSTALL_INCLUDEDIR}/vokdoorkit)
foreach(target vokdoorkit vokexitinfo vokhost vokdoorentry vokdoor)
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${vok_kit_includedir}>)
endforeach()
target_compile_features(vokdoor INTERFACE cxx_std_20)
set_target_properties(vokdoor PROPERTIES EXPORT_NAME door)

install(TARGETS vokdoor vokdoorkit vokexitinfo vokhost vokdoorentry EXPORT vokdoorkitTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT doorkit)
file(GLOB vok_kit_headers ${CMAKE_SOURCE_DIR}/doorkit/*.h)
install(FILES ${vok_kit_headers} DESTINATION ${vok_kit_includedir}/doorkit COMPONENT doorkit)
install(FILES ${CMAKE_SOURCE_DIR}/exitinfo/convert.h DESTINATION ${vok_kit_includedir}/exitinfo
        COMPONENT doorkit)
# The platform's headers the kit's include; the host's limits beside them.
file(GLOB vok_platform_headers ${CMAKE_SOURCE_DIR}/platform/*.h)
install(FILES ${vok_platform_headers} ${CMAKE_SOURCE_DIR}/platform/host/limits/path_limits.h
        DESTINATION ${vok_kit_includedir} COMPONENT doorkit)
install(FILES ${CMAKE_SOURCE_DIR}/docs/doorkit.md ${CMAKE_SOURCE_DIR}/examples/greeter/greeter.cpp
              ${CMAKE_SOURCE_DIR}/examples/greeter/CMakeLists.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/doorkit COMPONENT doorkit)

set(vok_kit_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/vokdoorkit)
install(EXPORT vokdoorkitTargets NAMESPACE vokdoorkit:: DESTINATION ${vok_kit_cmakedir}
        COMPONENT doorkit)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/vokdoorkitConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/vokdoorkitConfig.cmake
                              INSTALL_DESTINATION ${vok_kit_cmakedir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/vokdoorkitConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/vokdoorkitConfig.cmake
              ${CMAKE_BINARY_DIR}/vokdoorkitConfigVersion.cmake
        DESTINATION ${vok_kit_cmakedir} COMPONENT doorkit)

# The pkg-config file finds the prefix from its own place, so the kit may
# be installed under any prefix: one ".." for each part of the libdir.
set(vok_pc_up "\${pcfiledir}/..")
string(REPLACE "/" ";" vok_libdir_parts "${CMAKE_INSTALL_LIBDIR}")
foreach(part ${vok_libdir_parts})
  string(APPEND vok_pc_up "/..")
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/vokdoorkit.pc.in ${CMAKE_BINARY_DIR}/vokdoorkit.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vokdoorkit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT doorkit)
