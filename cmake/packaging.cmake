# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cpack -G DEB` in the build folder makes loupex_VERSION-1_ARCH.deb from what
# `cmake --install` puts under /usr. Its library dependencies are read from the programs it holds.
set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/loupex)
configure_file(${CMAKE_SOURCE_DIR}/data/desktop/copyright.in copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/desktop/changelog.Debian.in changelog.Debian @ONLY)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz
    COMMAND gzip -9 -n -f -k ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian)
add_custom_target(loupex_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright
    ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz DESTINATION ${doc_dir})

set(CPACK_PACKAGE_NAME loupex)
set(CPACK_PACKAGE_VENDOR "The Loupex developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop software for a USB digital microscope")
set(CPACK_PACKAGE_CONTACT "${LOUPEX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LOUPEX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${LOUPEX_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's texts need a font with Chinese and Japanese glyphs; the pictures are drawn with
# DejaVu Sans; Qt's translations turn OK, Cancel and the file dialogs into the chosen language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-wqy-zenhei, qt6-translations-l10n")
# After the summary above; CPack indents the lines and marks the empty one as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Loupex finds a USB digital microscope on its serial port, shows its live
picture and takes snapshots, also one every few seconds as a time-lapse. It
lists, downloads, deletes and uploads the pictures stored in the microscope
and presses the microscope's keys from on-screen buttons or the keyboard.
Over the pictures it draws a magnification label and a millimetre scale bar;
lengths are measured by dragging across the picture, in the window or in a
large view that can fill the screen. Saved pictures are the microscope's own
JPEG files, or TIFF or PNG, or the picture as shown with its scale bar drawn
in; each records its scale, which ImageJ and Fiji read as a calibration. Its
texts come in English, Traditional and Simplified Chinese, Japanese, Turkish
and Russian; what a user chooses is kept in ~/.config/Loupex/Loupex.ini.

The package installs a udev rule that lets the person at the computer open
the microscope's CP210x serial bridge without joining the dialout group and
keeps ModemManager away from it. It also holds the launcher of the
installation medium, LoupexSetup, and the virtual microscope loupex-sim.")

include(CPack)
