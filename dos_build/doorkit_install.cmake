# The door kit for DOS, installed for other door authors with
#   cmake --install build-dos --prefix P
# Under P/lib/vokdoorkit-dos: the kit's and the platform's DOS libraries
# (the platform's holds the start-up code) and the linker script com.ld;
# under P/include/vokdoorkit-dos the headers, with the DOS path limits; and
# a CMake package (find_package(vokdoorkit-dos), target vokdoorkit-dos::door,
# function vok_dos_door) with the toolchain file a door's build starts from.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(vok_dos_kit_libdir ${CMAKE_INSTALL_LIBDIR}/vokdoorkit-dos)
set(vok_dos_kit_includedir ${CMAKE_INSTALL_INCLUDEDIR}/vokdoorkit-dos)
set(vok_dos_kit_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/vokdoorkit-dos)

# One target a door links: the kit, the converter and the platform; the
# linker takes them as one group, so their order does not matter.
add_library(dosdoor INTERFACE)
target_link_libraries(dosdoor INTERFACE dosdoorkit dosexitinfo dosplatform)
target_include_directories(dosdoor INTERFACE $<INSTALL_INTERFACE:${vok_dos_kit_includedir}>)
set_target_properties(dosdoor PROPERTIES EXPORT_NAME door)

install(TARGETS dosdoor dosdoorkit dosexitinfo dosplatform EXPORT vokdoorkitDosTargets
        ARCHIVE DESTINATION ${vok_dos_kit_libdir})
install(FILES ${VOK_DOS_LINKER_SCRIPT} ${VOK_ROOT}/dos_build/size_report.sh
        DESTINATION ${vok_dos_kit_libdir})

file(GLOB vok_dos_kit_headers ${VOK_ROOT}/doorkit/*.h)
install(FILES ${vok_dos_kit_headers} DESTINATION ${vok_dos_kit_includedir}/doorkit)
install(FILES ${VOK_ROOT}/exitinfo/convert.h DESTINATION ${vok_dos_kit_includedir}/exitinfo)
file(GLOB vok_dos_platform_headers ${VOK_ROOT}/platform/*.h)
install(FILES ${vok_dos_platform_headers} ${VOK_ROOT}/platform/dos/path_limits.h
        DESTINATION ${vok_dos_kit_includedir})

install(EXPORT vokdoorkitDosTargets NAMESPACE vokdoorkit-dos:: DESTINATION ${vok_dos_kit_cmakedir})
configure_package_config_file(${VOK_ROOT}/dos_build/vokdoorkit-dosConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/vokdoorkit-dosConfig.cmake
                              INSTALL_DESTINATION ${vok_dos_kit_cmakedir}
                              PATH_VARS vok_dos_kit_libdir)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/vokdoorkit-dosConfigVersion.cmake
                                 VERSION ${VOK_KIT_VERSION} COMPATIBILITY SameMajorVersion
                                 ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/vokdoorkit-dosConfig.cmake
              ${CMAKE_BINARY_DIR}/vokdoorkit-dosConfigVersion.cmake
              ${VOK_ROOT}/cmake/dos-toolchain.cmake
        DESTINATION ${vok_dos_kit_cmakedir})

# The guide and the example door, as the host kit installs them, so that the
# DOS kit alone is enough to build the example.
install(FILES ${VOK_ROOT}/docs/doorkit.md ${VOK_ROOT}/examples/greeter/greeter.cpp
              ${VOK_ROOT}/examples/greeter/CMakeLists.txt
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vok/doorkit)
# The FOSSIL driver of the DOSBox suite, for trying a door on DOSBox's COM1.
install(FILES ${CMAKE_BINARY_DIR}/dos_target/tools/FOSSIL.COM
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vok/doorkit)
