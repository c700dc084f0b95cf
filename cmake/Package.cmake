# The Debian package (scripts/package.sh runs `cpack -G DEB`): what `cmake --install`
# puts under /usr, with the runtime dependencies dpkg-shlibdeps reads from the binaries. The
# copyright file, the changelog and the compressed manual pages come from packaging/linux.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvanezip)
set(CPACK_PACKAGE_VENDOR Morvane)
set(CPACK_PACKAGE_CONTACT "Morvane <morvanezip@morvane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "archive utility with a Korean interface")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "MorvaneZIP packs files and folders into ZIP, TAR, TAR.GZ and TAR.BZ2 archives\n"
       "and unpacks archives safely into a new folder. Entries that would land outside\n"
       "the folder, links, device files and encrypted entries are refused. The package\n"
       "holds the desktop application (morvanezip) and the command-line tool (mzip).")
set(CPACK_PACKAGE_INSTALL_DIRECTORY morvanezip)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped of their symbols; the build id stays, so a crash report still names the build.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MORVANE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Korean text needs a CJK font; Qt's catalogues carry the Korean texts of Qt's own dialogs
# (file chooser, standard buttons).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
# libQt6Gui carries the X11 platform plugin; a native Wayland window needs Qt's Wayland one.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")

include(CPack)
