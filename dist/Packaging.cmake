# The Debian package, made by `make package` (cpack): zoblet-dio_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zoblet-dio)
set(CPACK_PACKAGE_VENDOR "The zoblet-dio developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test a PCI digital I/O card with two 8255 chips and its boards")
# One paragraph a blank line; lines kept within Debian's 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [[
zoblet-dio tests and demonstrates a PCI digital I/O card built on two 8255
chips (48 lines in six 8-bit ports) and its plug-in boards: 16 relays,
16 photo-isolator inputs, 8 relays and 8 inputs, 8 solid-state relays and
8 inputs, an HD44780 character LCD, a 24-key matrix keypad and a stepper
motor board. Each board has a panel that sets the card up for it and
drives it.

Out of the box it drives a simulated card whose boards are drawn live on
a bench window, with a monitor of every line. A real card is driven
through comedi. Every call made on the card can be written to a CSV
trace.]])
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZOBLET_DIO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZOBLET_DIO_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links, worked out by dpkg-shlibdeps: among them the comedi runtime,
# libcomedi0, which also brings the iocard group that the device files belong to.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows are laid out for Liberation Sans (and Mono), which no library pulls in: without
# it a fresh system draws them in DejaVu Sans, whose wider text runs over the launcher's pictures.
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation2)
include(CPack)
