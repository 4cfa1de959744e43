#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; quick when
# they are all there already.
set -euo pipefail
packages=(
    cmake ninja-build g++-mingw-w64-x86-64-posix   # cross toolchain for 64-bit Windows
    googletest nlohmann-json3-dev                  # test framework source, JSON header
    wine wine64                                    # runs the Windows binaries
    xvfb imagemagick xdotool                       # virtual display, screenshots, input
    xserver-xorg-core xserver-xorg-video-dummy     # a display with two monitors
    x11-xserver-utils                              # xrandr, to lay them out
    fonts-nanum                                    # a Korean font for the Korean texts
    locales                                        # a Korean locale, for the Korean texts
    nsis zip unzip git                             # the installer, the zip, the commit date
    python3 python3-yaml                           # the release test reads the manifests
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# Tests start programs in Korean through the locale.
locale -a 2>/dev/null | grep -qix 'ko_KR.utf8' || $sudo localedef -i ko_KR -f UTF-8 ko_KR.UTF-8
