#!/usr/bin/env bash
# Installs the Debian 12 packages this project needs, only those that are missing.
# Usage: scripts/install-deps.sh [build|run|shot|bench|package|windows]...   (default: build)
#   build  compilers, Qt 6, libjpeg-turbo, libpng, GoogleTest, clang's fuzzer and sanitizer runtimes,
#          exiftool (a metadata reader of others that the tests check copies against),
#          Xvfb and a CJK font for the headless window checks, a private session bus and
#          xdg-utils for the results button's test, fusefat and dosfstools for the FAT card
#          mounted through FUSE (an image file, no root needed)
#   run    what the dialog needs at run time on a desktop (opening folders and links, CJK font)
#   shot   Xvfb, a screen grabber and the CJK font for scripts/screenshot.sh
#   bench  reference tools for the benchmarks only
#   package  building the Debian package (dpkg-shlibdeps) and checking it: lintian,
#          desktop-file-validate, appstreamcli
#   windows  the Windows cross-build and its tests under Wine: MinGW-w64 (posix threads), nasm
#          for libjpeg-turbo's SIMD, dpkg-dev to unpack Debian's libjpeg-turbo, zlib and libpng
#          sources (their -dev packages name the versions), Wine,
#          and the JPEG tools the Windows cases check copies with; NSIS for the installer;
#          Xvfb, xdotool, ImageMagick (screenshots), a CJK font and Xlib (for the test's drag
#          source and key mapper) for the window under Wine
set -euo pipefail

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(build)

pkgs=()
for g in "${groups[@]}"; do
  case "$g" in
    build) pkgs+=(cmake make g++ pkg-config ninja-build
                  qt6-base-dev qt6-qpa-plugins libgl-dev
                  libjpeg62-turbo-dev libjpeg-turbo-progs libpng-dev
                  libgtest-dev libgmock-dev googletest
                  clang libclang-rt-14-dev libimage-exiftool-perl
                  xvfb xauth fonts-wqy-microhei dbus-daemon xdg-utils file
                  fusefat dosfstools) ;;
    run)   pkgs+=(xdg-utils fonts-wqy-microhei) ;;
    shot)  pkgs+=(xvfb xauth imagemagick fonts-wqy-microhei) ;;
    bench) pkgs+=(libvips-tools libjpeg-turbo-progs) ;;
    package) pkgs+=(dpkg-dev file lintian desktop-file-utils appstream) ;;
    windows) pkgs+=(cmake ninja-build pkg-config g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
                    binutils-mingw-w64-x86-64 nasm dpkg-dev wine wine64 googletest
                    libjpeg62-turbo-dev libpng-dev zlib1g-dev libjpeg-turbo-progs nsis xvfb xauth xdotool imagemagick fonts-wqy-microhei
                    gcc libx11-dev) ;;
    *) echo "install-deps: unknown group '$g' (build, run, shot, bench, package, windows)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}" >&2
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
