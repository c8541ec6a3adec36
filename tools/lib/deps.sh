# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages a script needs when they are missing: with apt-get as root,
# otherwise it prints the exact command to run and stops.
loupex_need_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    else
        echo "These Debian packages are missing. Install them first, then run this again:"
        echo "  sudo apt-get install -y ${missing[*]}"
        exit 1
    fi
}

# What building Loupex needs. The CJK font gives the Chinese and Japanese texts their glyphs; Qt's
# SVG module writes the scalable icon at build time; Qt's translations give the toolkit's own
# buttons and dialogs the window's language (the tests check them). libexiv2 and libtiff write the
# scale into saved JPEG and TIFF files; the tests read the EXIF back with libexif. libudev says
# when a microscope is plugged in or pulled. libavformat writes recordings (Motion-JPEG in AVI);
# the tests check them with ffprobe.
LOUPEX_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev libgl-dev libudev-dev
    libjpeg62-turbo-dev libexiv2-dev libexif-dev libtiff-dev libsimpleini-dev libgtest-dev libgmock-dev fonts-dejavu-core
    fonts-wqy-zenhei qt6-translations-l10n libavformat-dev libavcodec-dev libavutil-dev ffmpeg)

# What checking an installation needs: the desktop entry and AppStream validators, the manual
# page reader, the Debian package tools and lintian.
LOUPEX_INSTALL_CHECK_PACKAGES=(desktop-file-utils appstream man-db groff-base dpkg-dev fakeroot
    lintian file)

# What the Windows build and its tests under Wine need: the posix-thread mingw-w64 compiler (its
# std::thread), GoogleTest's sources to build with it, and Wine to run the tests.
LOUPEX_WINDOWS_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix googletest wine64)
