#!/usr/bin/env bash
# Builds the Windows (MinGW-w64, static) libraries the Windows build links, into DIR/prefix:
#  - libjpeg-turbo with its SIMD (nasm), from Debian's own source package of the version the
#    Linux build uses, so the Windows copies come from the same code and carry the same fixes;
#  - GoogleTest and GoogleMock from Debian's /usr/src/googletest.
# Each is built once: a finished one leaves a stamp naming its version and is reused.
# Usage: scripts/build-windows-deps.sh DIR   (scripts/build-windows.sh passes build-windows/deps)
# Env:   WINDOWS_DEPS_CHECK=1 also runs libjpeg-turbo's own test suite under Wine (in the Wine
#        prefix ZENTAVO_WINEPREFIX, default DIR/wine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$dir/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=$(nproc)
mkdir -p "$prefix"

# ---- libjpeg-turbo --------------------------------------------------------------------------
# The version of the Linux library the project builds against, e.g. 1:2.1.5-2.
version=$(dpkg-query -W -f='${Version}' libjpeg62-turbo-dev)
stamp=$prefix/libjpeg-turbo.version
if [ "$(cat "$stamp" 2>/dev/null)" != "$version" ]; then
  src=$dir/src
  rm -rf "$src" "$dir/libjpeg-turbo-build"
  mkdir -p "$src"
  # A private apt set-up with deb-src lines made from the system's own sources: the system's
  # apt configuration, lists and caches stay untouched.
  apt=$dir/apt
  mkdir -p "$apt/sources" "$apt/lists/partial" "$apt/cache/archives/partial"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" >"$apt/sources/$(basename "$f")"
  done
  apt_opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources"
            -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache"
            -o APT::Sandbox::User="$(id -un)" -o Debug::NoLocking=1)
  apt-get "${apt_opts[@]}" -qq update
  # --download-only keeps dpkg-source from applying Debian's patches twice: unpacked below.
  (cd "$src" && apt-get "${apt_opts[@]}" -qq source --download-only "libjpeg-turbo=$version")
  (cd "$src" && dpkg-source -x --no-check ./*.dsc tree >/dev/null)
  cmake -S "$src/tree" -B "$dir/libjpeg-turbo-build" -G Ninja --toolchain "$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DZENTAVO_WINEPREFIX="${ZENTAVO_WINEPREFIX:-$dir/wine}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DREQUIRE_SIMD=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_JPEG8=OFF -Wno-dev >"$dir/libjpeg-turbo-configure.log"
  cmake --build "$dir/libjpeg-turbo-build" -j "$jobs" >"$dir/libjpeg-turbo-build.log"
  if [ "${WINDOWS_DEPS_CHECK:-0}" = 1 ]; then
    ctest --test-dir "$dir/libjpeg-turbo-build" -j "$jobs" --output-on-failure
  fi
  cmake --install "$dir/libjpeg-turbo-build" >/dev/null
  echo "$version" >"$stamp"
  echo "build-windows-deps: libjpeg-turbo $version built into $prefix" >&2
fi

# ---- GoogleTest -----------------------------------------------------------------------------
gversion=$(dpkg-query -W -f='${Version}' googletest)
gstamp=$prefix/googletest.version
if [ "$(cat "$gstamp" 2>/dev/null)" != "$gversion" ]; then
  rm -rf "$dir/googletest-build"
  cmake -S /usr/src/googletest -B "$dir/googletest-build" -G Ninja --toolchain "$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF \
    >"$dir/googletest-configure.log"
  cmake --build "$dir/googletest-build" -j "$jobs" >"$dir/googletest-build.log"
  cmake --install "$dir/googletest-build" >/dev/null
  echo "$gversion" >"$gstamp"
  echo "build-windows-deps: GoogleTest $gversion built into $prefix" >&2
fi
