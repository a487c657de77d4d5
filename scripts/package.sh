#!/usr/bin/env bash
# Builds the Debian package into dist/ (NAME_VERSION_ARCH.deb) from this checkout: a Release
# build of the installed programs only (no tests) in build-package/, then CPack. Installs what is
# missing first. Prints the package's path on stdout (build output goes to stderr).
# Usage: scripts/package.sh [BUILD_DIR]   (default build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build package
dir=${1:-build-package}
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
[ -f "$dir/CMakeCache.txt" ] && generator=()

# Debian's hardening flags (fortify, stack protector, relro, now) on top of the Release ones.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DZENTAVO_TESTS=OFF \
        -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$dir" -j "$(nproc)" >&2

rm -rf "$dir/_CPack_Packages" "$dir"/*.deb
(cd "$dir" && cpack -G DEB >&2)
mkdir -p dist
for deb in "$dir"/*.deb; do
  cp -f "$deb" dist/
  echo "dist/$(basename "$deb")"
done
