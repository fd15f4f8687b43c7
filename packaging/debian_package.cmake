# The Debian package (cpack -G DEB): everything the install rules put under
# /usr, stripped, with Depends computed by dpkg-shlibdeps from the libraries
# the program links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME thermaport)
set(CPACK_PACKAGE_VENDOR Quorvex)
set(CPACK_PACKAGE_CONTACT "Quorvex <support@quorvex.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "upgrade Quorvex USB temperature controllers to the generic USB driver")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvex USB temperature controllers talk USB through an FTDI chip. Controllers\n"
    "configured the old way carry USB product id 0xD4C0, which only an old,\n"
    "controller-specific driver serves. Thermaport rewrites the id in the chip's\n"
    "configuration memory to 0x6001, which the generic FTDI serial driver serves,\n"
    "and leaves every other setting of the chip as it was read.\n"
    "\n"
    "The package includes a udev rule that lets the user logged in at the local\n"
    "seat open these controllers without root rights: 0403:d4c0, and 0403:6001\n"
    "only with the controllers' serial number or none, not other FTDI adapters.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://${THERMAPORT_MAKER_HOST}/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so shlibdeps cannot see them: Qt's platform plugins
# (no window without one) and the fonts standing in for the windows' fonts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-extra, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/postinst
                                       ${CMAKE_CURRENT_SOURCE_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
