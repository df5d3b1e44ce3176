# The Debian package, made with `cpack -G DEB` in a build directory (the
# "release" preset builds one: cmake --workflow --preset release). Its
# dependencies come from dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME zavi-mediaindexing)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The zavi-mediaindexing authors")
set(CPACK_PACKAGE_CONTACT
    "The zavi-mediaindexing authors <maintainers@zavi-mediaindexing.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "web API host with the media index folder settings module")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "webapi-host loads web API modules and serves their methods from the
command line and over HTTP on loopback, with a bearer token, and serves a
settings page in the browser. It comes with the module of the API
ZAVI.Core.MediaIndexing.IndexFolder, which lists and replaces the folders
that the media indexing service indexes, kept in a JSON file in
/var/lib/zavi with crash-safe writes, and with systemd units that run it
as a socket-activated service. media-index-sync makes MiniDLNA index
exactly the listed folders, for the listed media types.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY zavi)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The media server that media-index-sync drives; the rest works without it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS minidlna)
# The platform libraries are the package's own, in a private directory.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CPACK_PACKAGING_INSTALL_PREFIX}/${ZAVI_INSTALL_LIBDIR})
# Maintainer scripts of our own: systemd reloads, stops and restarts (CPack's
# own would only run ldconfig, which the private libraries do not need).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
    ${CMAKE_CURRENT_LIST_DIR}/debian/prerm
    ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
