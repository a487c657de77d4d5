#!/usr/bin/env bash
# Builds the Windows (MinGW-w64, static) libraries the Windows build links, into DIR/prefix:
#  - libjpeg-turbo with its SIMD (nasm), zlib and libpng, each from Debian's own source package
#    of the version the Linux build uses, so the Windows copies and marks come from the same code
#    and carry the same fixes;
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

# A private apt set-up with deb-src lines made from the system's own sources: the system's apt
# configuration, lists and caches stay untouched. Made and updated once per run, when needed.
apt=$dir/apt
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources"
          -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache"
          -o APT::Sandbox::User="$(id -un)" -o Debug::NoLocking=1)
apt_ready=0
apt_setup() {
  [ "$apt_ready" = 1 ] && return
  rm -rf "$apt/sources"
  mkdir -p "$apt/sources" "$apt/lists/partial" "$apt/cache/archives/partial"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" >"$apt/sources/$(basename "$f")"
  done
  apt-get "${apt_opts[@]}" -qq update
  apt_ready=1
}

# debian_source NAME BINARY: unpacks into DIR/src/NAME/tree the source package of the installed
# Debian package BINARY (e.g. libpng-dev) at the version installed, with Debian's patches
# applied. When the archive no longer holds that version (a security update replaced it), the
# newest one it holds of the same upstream release is taken instead, and said. Prints the version.
debian_source() {
  local name=$1 binary=$2 src=$dir/src/$1 package version upstream candidates v got=""
  package=$(dpkg-query -W -f='${source:Package}' "$binary")
  version=$(dpkg-query -W -f='${source:Version}' "$binary")
  upstream=${version%-*}
  apt_setup
  rm -rf "$src"
  mkdir -p "$src"
  candidates=$(apt-cache "${apt_opts[@]}" showsrc "$package" |
               sed -n 's/^Version: //p' | sort -u |
               while read -r v; do
                 # (an if, not &&: a last version that is the installed one must not end the loop false)
                 if [ "${v%-*}" = "$upstream" ] && [ "$v" != "$version" ]; then echo "$v"; fi
               done |
               sort -r -V)
  for v in "$version" $candidates; do
    # --download-only keeps dpkg-source from applying Debian's patches twice: unpacked below.
    if (cd "$src" && apt-get "${apt_opts[@]}" -qq source --download-only "$package=$v" >/dev/null 2>&1); then
      got=$v
      break
    fi
    rm -f "$src"/*
  done
  if [ -z "$got" ]; then
    echo "build-windows-deps: the archive holds no source of $package $upstream" >&2
    return 1
  fi
  [ "$got" != "$version" ] &&
    echo "build-windows-deps: $package $version is no longer in the archive, building $got" >&2
  (cd "$src" && dpkg-source -x --no-check ./*.dsc tree >/dev/null)
  echo "$got"
}

# ---- libjpeg-turbo --------------------------------------------------------------------------
# The version of the Linux library the project builds against, e.g. 1:2.1.5-2.
version=$(dpkg-query -W -f='${Version}' libjpeg62-turbo-dev)
stamp=$prefix/libjpeg-turbo.version
if [ "$(cat "$stamp" 2>/dev/null)" != "$version" ]; then
  rm -rf "$dir/libjpeg-turbo-build"
  debian_source libjpeg-turbo libjpeg62-turbo-dev >/dev/null
  cmake -S "$dir/src/libjpeg-turbo/tree" -B "$dir/libjpeg-turbo-build" -G Ninja --toolchain "$toolchain" \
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

# ---- zlib -----------------------------------------------------------------------------------
# libpng's inflate. Its own configure, static only: libz.a and zlib.pc, which libpng.pc requires.
version=$(dpkg-query -W -f='${Version}' zlib1g-dev)
stamp=$prefix/zlib.version
if [ "$(cat "$stamp" 2>/dev/null)" != "$version" ]; then
  apt_setup  # here, not in the $(...) below, which would forget that it ran
  built=$(debian_source zlib zlib1g-dev)
  rm -rf "$dir/zlib-build"
  cp -a "$dir/src/zlib/tree" "$dir/zlib-build"
  (cd "$dir/zlib-build" &&
   CHOST=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix CFLAGS=-O2 \
     ./configure --static --prefix="$prefix" >"$dir/zlib-configure.log" &&
   make -j "$jobs" libz.a >"$dir/zlib-build.log" &&
   make install >>"$dir/zlib-build.log")
  echo "$version" >"$stamp"
  echo "build-windows-deps: zlib $built built into $prefix" >&2
fi

# ---- libpng ---------------------------------------------------------------------------------
# The mark's PNG reader, static, against the zlib above (found in the prefix by the toolchain).
version=$(dpkg-query -W -f='${Version}' libpng-dev)
stamp=$prefix/libpng.version
if [ "$(cat "$stamp" 2>/dev/null)" != "$version" ]; then
  apt_setup  # here, not in the $(...) below, which would forget that it ran
  built=$(debian_source libpng libpng-dev)
  rm -rf "$dir/libpng-build"
  cmake -S "$dir/src/libpng/tree" -B "$dir/libpng-build" -G Ninja --toolchain "$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DZENTAVO_WINDOWS_PREFIX="$prefix" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -Wno-dev >"$dir/libpng-configure.log"
  cmake --build "$dir/libpng-build" -j "$jobs" >"$dir/libpng-build.log"
  cmake --install "$dir/libpng-build" >/dev/null
  echo "$version" >"$stamp"
  echo "build-windows-deps: libpng $built built into $prefix" >&2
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

# ---- pkg-config files -----------------------------------------------------------------------
# Paths relative to the .pc file itself, so that the prefix can be copied into another build
# folder (or checkout) and still be found there. Run on every call: it changes nothing twice.
for pc in "$prefix"/lib/pkgconfig/*.pc; do
  origin=$(sed -n 's/^prefix=//p' "$pc")
  case "$origin" in
    /*) ;;
    *) origin=$(sed -n 's/^libdir=\(\/.*\)\/lib$/\1/p' "$pc") ;;
  esac
  if [ -n "$origin" ]; then sed -i "s|$origin|\${pcfiledir}/../..|g" "$pc"; fi
done
