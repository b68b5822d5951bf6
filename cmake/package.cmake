# The documents that ship with an install, and the Debian package CPack makes
# of the install (`make package`: build/tessaly_<version>_<arch>.deb).
#
# Install components: the plain install (`cmake --install`, `make install`)
# is everything but `debian`, so its documents are README.md and LICENSE. The
# Debian package takes everything but `licence` instead: Debian keeps the
# licence once, in its machine-readable copyright, beside a compressed
# changelog. The Arch recipe installs the default component alone and puts
# the licence where Arch keeps licences.

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)
# Debian's copyright names the project's address as its Source.
set(copyright ${PROJECT_BINARY_DIR}/copyright)
configure_file(${PROJECT_SOURCE_DIR}/dist/debian/copyright ${copyright} @ONLY)
install(FILES ${copyright} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
# The changelog is compressed with no name or time in it.
set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9 --no-name --stdout ${TESSALY_CHANGELOG} > ${changelog}
  DEPENDS ${TESSALY_CHANGELOG}
  COMMENT "Compressing the changelog")
add_custom_target(tessaly-changelog ALL DEPENDS ${changelog})
add_dependencies(shipped tessaly-changelog tessaly)
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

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
# One package of the components Debian wants (see above).
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)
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

# Last of the install rules: the installed directories open to everyone,
# whatever the umask (see the script).
install(CODE "set(TESSALY_INSTALLED_DIRS [[${CMAKE_INSTALL_BINDIR};${CMAKE_INSTALL_LIBDIR}/${TESSALY_PLUGIN_SUBDIR};${CMAKE_INSTALL_DOCDIR};${CMAKE_INSTALL_MANDIR}/man1;${CMAKE_INSTALL_MANDIR}/man7]])")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/open_directories.cmake)
