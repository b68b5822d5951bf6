# The documents that ship with an install, and the Debian package CPack makes
# of the install (`make package`: build/tessaly_<version>_<arch>.deb).

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian's places for the licence (machine-readable) and the changelog
# (compressed, with no name or time in it).
install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9 --no-name --stdout ${TESSALY_CHANGELOG} > ${changelog}
  DEPENDS ${TESSALY_CHANGELOG}
  COMMENT "Compressing the changelog")
add_custom_target(tessaly-changelog ALL DEPENDS ${changelog})
add_dependencies(shipped tessaly-changelog tessaly)
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessaly)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tessaly authors")
set(CPACK_PACKAGE_CONTACT "Tessaly maintainers <maintainers@users.noreply.c-seed-37136de2.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "window switcher plugin for Hyprland launchers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies are read off the binaries, as dpkg-shlibdeps sees them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack calls ldconfig after install and removal for any library under a
# subdirectory of /usr/lib, the plugin's private directory included, which
# the dynamic linker never searches. Naming maintainer scripts of our own
# turns that off; the files do not exist (cpack warns that it cannot add
# them), so the package has none.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/no-maintainer-scripts/postinst
                                       ${PROJECT_BINARY_DIR}/no-maintainer-scripts/postrm)
# Every file's time in the package is the latest release's, unless the
# environment sets SOURCE_DATE_EPOCH when cpack runs (read by the script below).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack-project.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
"if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${TESSALY_RELEASE_EPOCH})
endif()
")
# CPack puts the summary first and indents every line of this as Debian asks.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Tessaly is a plugin that a keyboard-driven launcher loads into its own
process. While you type, it lists the Hyprland compositor's windows whose
class and title fuzzily match; when you pick a row, it asks the compositor
to focus that window.

The plugin is
${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/${TESSALY_PLUGIN_SUBDIR}/libtessaly.so.
The tools beside it: tessaly-pick (the plugin as a window switcher in the
terminal), tessaly-host (a reference launcher host), tessaly-filter (the
plugin's fuzzy scorer over lines of text) and tessaly-sim (a stand-in for
the compositor's control socket).")

include(CPack)
