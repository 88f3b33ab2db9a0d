# `cpack -G DEB`: a Debian package of what is installed, under /usr, its
# library dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Harborlane)
set(CPACK_PACKAGE_CONTACT "Harborlane <support@harborlane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for city guides and other content databases")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillora shows content databases: city guides, directories and reference
products kept as HL_*.PDB files. It finds them on the computer and on
removable media, and opens any other one it is given. It browses their
categories, lays out their entries with pictures and links, and searches
them. quillora-tool inspects, searches and renders databases from the
command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.harborlane.example/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Links are handed to xdg-open; any scalable face will do for text.
# SDL and GIO are loaded at run time (platform/backends/SdlDisplay.cpp,
# platform/desktop/Trash.cpp), so shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, libsdl2-2.0-0, libglib2.0-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core | fonts-liberation2")
include(CPack)
