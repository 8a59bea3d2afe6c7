# The Debian package, made by CPack from the install rules (scripts/package):
# lumiroom_<version>_amd64.deb, installing under /usr, its library dependencies found from
# the program by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumiroom)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Lumiroom developers")
set(CPACK_PACKAGE_CONTACT "${LUMIROOM_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "your desktop folder's items in a 3D room")
# Lines of at most 72 characters, as Debian's control files keep them. No ";" in the text:
# CMake would split the value there.
set(CPACK_PACKAGE_DESCRIPTION
    "Lumiroom turns the X11 desktop into a small 3D room. Every item of the\n"
    "desktop folder (files, folders, shortcuts, the Trash) becomes a tile that\n"
    "falls under physics and rests on the floor, showing the item's own icon.\n"
    "Items can be thrown, selected and opened with the mouse. The room keeps\n"
    "their places and lives in the system tray. Themes dress the floor and\n"
    "walls.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://lumiroom.org")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LUMIROOM_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's Wayland platform, which the room uses as a layer-shell surface under Wayland compositors
# (a plugin: the shared-library dependencies do not name it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-wayland")
# Pictures of the items' file types come from an icon theme; the type and menu caches are
# refreshed by these packages' triggers; the fonts draw every letter of the 26 languages
# (DejaVu: Latin, Greek, Cyrillic, Hebrew, Arabic; Noto CJK: Korean, Japanese, Chinese) and the
# about box's title; Qt's translations give its dialogs' own texts in the interface language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "adwaita-icon-theme, shared-mime-info, desktop-file-utils, fonts-dejavu-core, \
fonts-noto-cjk | fonts-nanum, fonts-comic-neue, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_BINARY_DIR}/package")
include(CPack)
