#!/usr/bin/env bash
# Cross-builds the core, the command line and their tests for 64-bit Windows (MinGW-w64, posix
# threads, static) into build-windows/ (or the folder given as $1), with libjpeg-turbo and
# GoogleTest built for Windows first (scripts/build-windows-deps.sh, reused once built), and puts
# the programs at dist/windows/zentavo-shrink.exe and ZentavoImageDecode.exe (the window), each one
# exe that imports nothing but Windows' own DLLs, and their installer zentavo-setup-VERSION.exe.
# The tests then run under Wine: ctest --test-dir build-windows.
# Env: ZENTAVO_LINUX_BUILD (default build): a Linux build whose zentavo-shrink the Windows copies
#      are compared with (the comparison is left out when it has none).
# Assumes scripts/install-deps.sh build windows has run.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
export ZENTAVO_WINEPREFIX=$dir/wine

scripts/build-windows-deps.sh "$dir/deps"

args=(--toolchain "$PWD/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release
      -DZENTAVO_WINDOWS_PREFIX="$dir/deps/prefix" -DZENTAVO_WINEPREFIX="$ZENTAVO_WINEPREFIX")
linux=${ZENTAVO_LINUX_BUILD:-build}/bin/zentavo-shrink
[ -x "$linux" ] && args+=(-DZENTAVO_LINUX_SHRINK="$(cd "$(dirname "$linux")" && pwd)/zentavo-shrink")
scripts/build.sh "$dir" "${args[@]}"

mkdir -p dist/windows
for name in zentavo-shrink ZentavoImageDecode; do
  exe=dist/windows/$name.exe
  x86_64-w64-mingw32-strip -o "$exe" "$dir/bin/$name.exe"
  # One exe: a DLL of the toolchain (libstdc++, libgcc, winpthread) or of libjpeg would have to
  # ship beside it, and Windows refuses to start it without one.
  imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  foreign=$(grep -Ev '^(kernel32|msvcrt|user32|gdi32|comctl32|comdlg32|advapi32|shell32|ole32|oleaut32|ws2_32|bcrypt|ntdll|shlwapi|api-ms-win-[a-z0-9-]+)\.dll$' <<<"$imports" || true)
  if [ -n "$foreign" ]; then
    echo "build-windows: $exe needs DLLs that Windows does not have: $(echo $foreign)" >&2
    exit 1
  fi
  echo "build-windows: $exe ($(stat -c %s "$exe") bytes), imports only $(echo $imports)" >&2
done
# The installer of both (built with them, from the same stripped programs).
version=$(sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
cp "$dir/zentavo-setup-$version.exe" "dist/windows/zentavo-setup-$version.exe"
echo "build-windows: dist/windows/zentavo-setup-$version.exe" >&2
