#!/usr/bin/env bash
# zentavo-shrink.exe in a console window, as a person runs it on a Chinese Windows: Wine's
# console on an X display, in code page 936 (and 65001, as after `chcp 65001`), its screen read
# back by tests/windows/console_screen.c. The failure line of 客户张三\坏图.jpg, the output
# folder and the summary must read as written, the progress bar must be drawn while the batch
# runs and be gone afterwards, and no escape sequence may show ("[K"). The same run redirected
# to files must still give UTF-8 bytes.
# Usage: tests/windows/console.sh WORK_DIR SHRINK_EXE CONSOLE_SCREEN_EXE   (needs an X display:
#        run it under xvfb-run)
set -uo pipefail
export LC_ALL=C.UTF-8
work=$(realpath -m "$1") shrink=$(realpath "$2") screen=$(realpath "$3")
rm -rf "$work" && mkdir -p "$work"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
failed=0
fail() { printf 'console: %s\n' "$*" >&2; failed=1; }
win() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
command -v cjpeg >/dev/null || { echo "console: cjpeg missing (libjpeg-turbo-progs)" >&2; exit 2; }

wineboot --init >/dev/null 2>&1
wineserver -w
# The photos on a drive of their own, so that every line fits the console's width as typed.
mkdir -p "$work/photos/客户张三"
ln -sfn "$work/photos" "$WINEPREFIX/dosdevices/x:"
# Enough photos that the bar stays up for a while; one that is no JPEG at all.
{ printf 'P6\n%d %d\n255\n' 1600 1200; head -c $((1600 * 1200 * 3)) /dev/urandom; } | cjpeg -quality 90 >"$work/one.jpg"
for i in $(seq -w 1 40); do cp "$work/one.jpg" "$work/photos/客户张三/图$i.jpg"; done
printf 'not a photo\n' >"$work/photos/客户张三/坏图.jpg"
failure_line='X:\客户张三\坏图.jpg: '
summary='zentavo-shrink: 40 of 41 images converted, 0 already up to date, 1 failed'

for codepage in 936 65001; do
  rm -rf "$work/photos/100"
  wine "$screen" "$codepage" "$(win "$work/screen-$codepage.txt")" "$(win "$shrink")" --max-side 100 --jobs 2 'X:\客户张三' \
    >/dev/null 2>&1
  rc=$?
  shown=$(sed '/^--- seen$/,$d' "$work/screen-$codepage.txt")
  seen=$(sed '1,/^--- seen$/d' "$work/screen-$codepage.txt")
  what="code page $codepage"
  [ "$rc" = 1 ] || fail "$what: exit status $rc, expected 1; the console showed: $shown"
  grep -qF "$failure_line" <<<"$shown" || fail "$what: no failure line '$failure_line…'; the console showed: $shown"
  grep -qxF "$summary" <<<"$shown" || fail "$what: no summary '$summary'; the console showed: $shown"
  grep -qxF 'X:\100' <<<"$shown" || fail "$what: the output folder X:\\100 is not shown; the console showed: $shown"
  grep -qE '^\[#* *\] [0-9]+/41$' <<<"$seen" || fail "$what: no progress bar was seen while the batch ran: $seen"
  grep -qE '\] [0-9]+/41' <<<"$shown" && fail "$what: the progress bar is still shown: $shown"
  grep -qE '\[K|'$'\e' <<<"$shown$seen" && fail "$what: an escape sequence shows: $(grep -E '\[K|'$'\e' <<<"$shown$seen" | cat -v)"
  [ "$(find "$work/photos/100" -name '*.jpg' | wc -l)" = 40 ] || fail "$what: not every copy was made"
done

# Redirected, the program writes UTF-8 for whatever reads it.
rm -rf "$work/photos/100"
(cd "$work" && wine "$shrink" --max-side 100 'X:\客户张三' >"$work/out.txt" 2>"$work/err.txt")
tr -d '\r' <"$work/err.txt" | grep -qF "$failure_line" || fail "redirected: no UTF-8 failure line: $(cat -v "$work/err.txt")"
grep -qE $'\e|\\] [0-9]+/41' "$work/err.txt" && fail "redirected: a progress bar was drawn into the file: $(cat -v "$work/err.txt")"
[ "$(tr -d '\r' <"$work/out.txt")" = 'X:\100' ] || fail "redirected: stdout '$(cat -v "$work/out.txt")', expected X:\\100"

wineserver -k
exit "$failed"
