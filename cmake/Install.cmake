# Installing Kobaru: bin/kobaru with its guide in share/kobaru/, the launcher,
# the icons and the manual page; and the Debian package that CPack builds from
# the same rules (scripts/package.sh).
#
# The layout is fixed, not taken from GNUInstallDirs: the help command finds
# the guide in ../share/kobaru/ from the executable's folder, and the settings
# folder rule recognises an installed program by that folder.

set(KOBARU_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# The help command looks beside the executable first, so a build run in place
# (./kobaru.sh) opens the guide of its own tree.
get_target_property(_kobaru_binary_dir kobaru BINARY_DIR)
configure_file(${PROJECT_SOURCE_DIR}/ReadmeK.txt ${_kobaru_binary_dir}/ReadmeK.txt COPYONLY)

# Debian keeps manual pages compressed; gzip them here so the package needs no
# extra step. Configuring again when the page changes keeps the copy fresh.
set(_kobaru_man ${CMAKE_CURRENT_BINARY_DIR}/kobaru.1.gz)
file(ARCHIVE_CREATE OUTPUT ${_kobaru_man} PATHS ${KOBARU_PACKAGING_DIR}/kobaru.1
     FORMAT raw COMPRESSION GZip)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KOBARU_PACKAGING_DIR}/kobaru.1)

install(TARGETS kobaru RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/ReadmeK.txt DESTINATION share/kobaru)
install(FILES ${KOBARU_PACKAGING_DIR}/kobaru.desktop DESTINATION share/applications)
install(FILES ${KOBARU_PACKAGING_DIR}/kobaru.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(_size 16 22 24 32 48 64 128 256)
  install(FILES ${KOBARU_PACKAGING_DIR}/icons/kobaru-${_size}.png
          DESTINATION share/icons/hicolor/${_size}x${_size}/apps RENAME kobaru.png)
endforeach()
install(FILES ${_kobaru_man} DESTINATION share/man/man1)

# The Debian package. The Qt 6 libraries come from dpkg-shlibdeps; the fonts
# and Qt's Japanese translations (qtbase_ja.qm, looked up in Qt's own
# translations folder at start) are run-time data that no library names.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kobaru)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kobaru")
set(CPACK_PACKAGE_CONTACT "Kobaru developers <kobaru@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for any file, text or binary, with a Japanese interface")
set(CPACK_PACKAGE_DESCRIPTION
    "Kobaru opens any file, text or binary, and shows it as Shift-JIS text with
non-text bytes in a ~hex~ notation, as the text alone, as a hexadecimal dump
or with non-text bytes as dots. Text and dump edits turn back into the exact
bytes. It offers emacs-like key commands, find and replace across blocks,
printing with a preview, and a converter on the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, qt6-translations-l10n")
include(CPack)
