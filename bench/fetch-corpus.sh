#!/usr/bin/env bash
# Fills bench/cache/corpus/ with the real JPEG photographs of Debian's plasma-workspace-wallpapers
# package (downloaded with apt-get, unpacked into the cache, never installed) and lists them.
# Idempotent: a filled corpus is only listed again. Nothing here is ever committed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=$here/cache
corpus=$cache/corpus
pkg=plasma-workspace-wallpapers

list_corpus() {
  local n=0 bytes=0 f size dims
  echo "corpus: $corpus"
  for f in "$corpus"/*.jpg; do
    size=$(stat -c %s "$f")
    dims=$(rdjpgcom -verbose "$f" | sed -n 's/^JPEG image is \([0-9]*\)w \* \([0-9]*\)h.*/\1x\2/p')
    printf '  %-36s %10s bytes  %s\n' "$(basename "$f")" "$size" "$dims"
    n=$((n + 1)); bytes=$((bytes + size))
  done
  echo "corpus: $n photographs, $bytes bytes"
}

if [ -f "$corpus/.complete" ]; then
  list_corpus
  exit 0
fi

mkdir -p "$cache/deb"
if ! ls "$cache/deb/${pkg}"_*.deb >/dev/null 2>&1; then
  # apt-get download writes into the current folder; without package lists, fetch them first.
  if ! (cd "$cache/deb" && apt-get download "$pkg"); then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    (cd "$cache/deb" && apt-get download "$pkg")
  fi
fi
rm -rf "$cache/unpacked" "$corpus"
dpkg-deb -x "$cache"/deb/"${pkg}"_*.deb "$cache/unpacked"
mkdir -p "$corpus"

# The package holds each wallpaper as contents/images*/WxH.jpg (many are symlinks to one real
# file) plus a small screenshot.jpg preview and PNG artwork. Keep the real JPEG files only:
# regular files, JPEG magic, not the previews. Name them <Wallpaper>[-dark]_<WxH>.jpg.
while IFS= read -r -d '' f; do
  [ "$(head -c 3 "$f" | od -An -tx1 | tr -d ' \n')" = "ffd8ff" ] || continue
  rel=${f#"$cache/unpacked/usr/share/wallpapers/"}
  wall=${rel%%/*}
  variant=""
  case "$rel" in */images_dark/*) variant="-dark" ;; esac
  cp "$f" "$corpus/${wall}${variant}_$(basename "$f")"
done < <(find "$cache/unpacked/usr/share/wallpapers" -type f -path '*/contents/images*/*' \
           -iname '*.jpg' -print0)

rm -rf "$cache/unpacked"
touch "$corpus/.complete"
list_corpus
