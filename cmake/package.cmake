# --- the Debian package (cpack -G DEB) -----------------------------------------
# Installs under /usr with the example settings file as the conffile
# /etc/autorate/autorate.ini; the library dependencies are computed by
# dpkg-shlibdeps (package dpkg-dev). The install runs with DESTDIR, so that
# the file under /etc lands in the package and not on the build machine.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "autorate")
set(CPACK_PACKAGE_VENDOR "autorate")
set(CPACK_PACKAGE_CONTACT "autorate maintainers <autorate@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "auto rating support: menu shell, car symbol utility, quote converter")
set(CPACK_PACKAGE_DESCRIPTION "The support programs of a personal-lines auto insurance rating package for
California, for Linux terminals: ratemenu, the menu shell that starts the
rating programs and keeps the CC factors and the modified-medicals option;
vehcodes, the car symbol data file utility with its printed model list;
quotecnv, the one-time stored-quotes converter.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_INSTALL_PREFIX "/usr")
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles "/etc/autorate/autorate.ini\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/conffiles)
include(CPack)
