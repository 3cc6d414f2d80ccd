# Installed like a Linux program: the three programs, their manual pages,
# the samples and the board guide; `cpack -G DEB` makes a Debian package of
# the same files under /usr.
include(GNUInstallDirs)

install(TARGETS vok brux vokpc vok-door RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages are installed compressed, as Debian keeps them.
find_program(VOK_GZIP gzip REQUIRED)
set(vok_man_pages vok.1 brux.1 vokpc.1 vok-door.1 vok.5)
set(vok_man_outputs)
foreach(page ${vok_man_pages})
  string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" section ${page})
  set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND ${VOK_GZIP} -9nc ${CMAKE_SOURCE_DIR}/man/${page} > ${out}
                     DEPENDS ${CMAKE_SOURCE_DIR}/man/${page} VERBATIM)
  list(APPEND vok_man_outputs ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${vok_man_outputs})

install(FILES README.md docs/boards.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY samples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/samples
        REGEX "/boards/vok-[a-z]+$" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                   WORLD_READ WORLD_EXECUTE)

# The package's own files: the copyright and Debian changelog in the
# documentation, the keeper's systemd template unit, and the prerm that ends
# every keeper the package's brux started before the programs are removed.
set(VOK_PACKAGE_RELEASE 1)
set(VOK_PACKAGE_VERSION ${PROJECT_VERSION}-${VOK_PACKAGE_RELEASE})
configure_file(packaging/changelog.Debian.in ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
set(vok_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${vok_changelog}
                   COMMAND ${VOK_GZIP} -9nc ${CMAKE_BINARY_DIR}/packaging/changelog.Debian > ${vok_changelog}
                   DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${vok_changelog})
install(FILES packaging/copyright ${vok_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/brux@.service DESTINATION lib/systemd/system)

include(${CMAKE_CURRENT_LIST_DIR}/doorkit_install.cmake)

set(CPACK_GENERATOR DEB)
# The package holds the programs' files alone; the door kit (component
# doorkit) is for `cmake --install`.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};vok;Unspecified;/")
set(CPACK_PACKAGE_NAME vok)
if(PROJECT_VERSION)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
else()
  set(CPACK_PACKAGE_VERSION 2.0.0)
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door playing an animated prompt, with a screen keeper")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "vok plays a short text animation to a bulletin-board caller and leaves the\n"
       "caller's answer for the board's next prompt; brux keeps the node's screen.\n"
       "They run on a small virtual PC per node; vokpc hands the answer to the\n"
       "board and lets the sysop watch a node.")
set(CPACK_PACKAGE_CONTACT "The Vok developers <vok-developers@example.org>")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VOK_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The runtime dependencies as Debian packages, from the libraries the
# programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
