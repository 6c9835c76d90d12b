# The Debian package: `cpack -G DEB` in the build folder makes
# papyrine_<version>_<arch>.deb holding everything `cmake --install` puts
# under /usr (the layout in cmake/Papyrine.cmake). Binaries are stripped;
# library dependencies come from dpkg-shlibdeps, LibreOffice (the office
# conversions) is only recommended. It packs the tree as built: neither
# cpack nor `cmake --install` builds first (the tests, benchmarks and fuzz
# programs are not installed and need not be built for it).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME papyrine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarvoc")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Palm handheld document manager and HotSync conduit")
set(CPACK_PACKAGE_DESCRIPTION
  "Keeps lists of desktop documents for each Palm user and moves them to and from the handheld at every HotSync, converting Word documents, spreadsheets and presentations on the way.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarvoc Papyrine packagers <papyrine@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "libreoffice-writer-nogui | libreoffice-writer, libreoffice-calc-nogui | libreoffice-calc, libreoffice-impress-nogui | libreoffice-impress, xdg-utils")
include(CPack)
