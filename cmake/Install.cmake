# Installing Kobaru: bin/kobaru with its guide in share/kobaru/, the launcher,
# the icons, the manual page, the copyright file and the changelog, and the
# AppStream metadata; and the Debian package that CPack builds from the same
# rules (scripts/package.sh).
#
# The layout is fixed, not taken from GNUInstallDirs: the help command finds
# the guide in ../share/kobaru/ from the executable's folder, and the settings
# folder rule recognises an installed program by that folder.

set(KOBARU_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# The help command looks beside the executable first, so a build run in place
# (./kobaru.sh) opens the guide of its own tree.
get_target_property(_kobaru_binary_dir kobaru BINARY_DIR)
configure_file(${PROJECT_SOURCE_DIR}/ReadmeK.txt ${_kobaru_binary_dir}/ReadmeK.txt COPYONLY)

# Debian keeps the manual page and the changelog compressed with gzip -9n:
# the highest level and no name or time in the header, so that the same
# sources give the same bytes. Made when configuring, again whenever the
# source changes.
find_program(KOBARU_GZIP gzip REQUIRED)
function(kobaru_gzip source output)
  execute_process(COMMAND ${KOBARU_GZIP} -9n -c ${source} OUTPUT_FILE ${output} RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${source}: ${_result}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
set(_kobaru_man ${CMAKE_CURRENT_BINARY_DIR}/kobaru.1.gz)
kobaru_gzip(${KOBARU_PACKAGING_DIR}/kobaru.1 ${_kobaru_man})
set(_kobaru_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
kobaru_gzip(${KOBARU_PACKAGING_DIR}/changelog ${_kobaru_changelog})

# The package's version is the changelog's latest entry: the program's
# version and the package revision after it.
file(STRINGS ${KOBARU_PACKAGING_DIR}/changelog _kobaru_latest LIMIT_COUNT 1)
if(NOT _kobaru_latest MATCHES "^kobaru \\(([0-9.]+)-([0-9]+)\\) ")
  message(FATAL_ERROR "packaging/changelog: the first line names no version: ${_kobaru_latest}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog is for ${CMAKE_MATCH_1}, the program is ${PROJECT_VERSION}")
endif()
set(KOBARU_PACKAGE_REVISION ${CMAKE_MATCH_2})

install(TARGETS kobaru RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/ReadmeK.txt DESTINATION share/kobaru)
install(FILES ${KOBARU_PACKAGING_DIR}/kobaru.desktop DESTINATION share/applications)
install(FILES ${KOBARU_PACKAGING_DIR}/kobaru.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(_size 16 22 24 32 48 64 128 256)
  install(FILES ${KOBARU_PACKAGING_DIR}/icons/kobaru-${_size}.png
          DESTINATION share/icons/hicolor/${_size}x${_size}/apps RENAME kobaru.png)
endforeach()
install(FILES ${_kobaru_man} DESTINATION share/man/man1)
install(FILES ${KOBARU_PACKAGING_DIR}/copyright ${_kobaru_changelog} DESTINATION share/doc/kobaru)
# What lintian is told to let pass in the package, each with its reason.
install(FILES ${KOBARU_PACKAGING_DIR}/lintian-overrides DESTINATION share/lintian/overrides RENAME kobaru)
# Software centres find the program by its AppStream metadata.
install(FILES ${KOBARU_PACKAGING_DIR}/org.example.kobaru.metainfo.xml DESTINATION share/metainfo)

# The Debian package. The Qt 6 libraries come from dpkg-shlibdeps; the fonts
# and Qt's Japanese translations (qtbase_ja.qm, looked up in Qt's own
# translations folder at start) are run-time data that no library names.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kobaru)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KOBARU_PACKAGE_REVISION})
set(CPACK_PACKAGE_VENDOR "Kobaru")
# The contact stands in until the project has an address of its own; the
# changelog and the copyright file name the same.
set(CPACK_PACKAGE_CONTACT "Kobaru developers <kobaru@example.org>")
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
# Recommended, so that apt brings them unless told not to: xdg-utils, whose
# xdg-open shows the guide (F1) in the desktop's program for text (without
# it the program shows the guide in a window of its own), and Qt's Wayland
# platform plugin, without which a Wayland session warns at every start and
# runs the program through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland")
include(CPack)
