#!/usr/bin/env bash
# The Win32 window under Wine on a virtual X screen: it shows the template's size and Chinese that
# can be read (not a box per character); started with PATHs it runs them as one drop and makes
# the copies, and its status line names the PATHs that name nothing; a drag from an X11 drag
# source makes the copies; Esc during a batch ends the program, and every copy then on disk is
# complete (none half-written, no temporary file left).
# Usage: xvfb-run -a tests/windows/window.sh WINEPREFIX WINDOW_EXE WIN_HELPER WORK_DIR
set -uo pipefail
export LC_ALL=C.UTF-8
prefix=$(realpath -m "$1") exe=$(realpath "$2") helper=$(realpath "$3") work=$(realpath -m "$4")
rm -rf "$work" && mkdir -p "$work" "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
[ -f "$prefix/system.reg" ] || { wineboot --init >/dev/null 2>&1; wineserver -w; }
"$(dirname "$0")/../../scripts/wine-cjk-font.sh" "$prefix" || exit 1
failed=0
fail() { printf 'window: %s\n' "$*" >&2; failed=1; }
photo() { { printf 'P6\n%d %d\n255\n' "$1" "$2"; head -c $(($1 * $2 * 3)) /dev/urandom; } | cjpeg >"$3"; }
complete_jpeg() { [ -s "$1" ] && [ -z "$(djpeg -outfile /dev/null "$1" 2>&1)" ]; }
win() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
# The window's X id once it is shown (Wine names the X window after the caption).
wait_window() {
  for _ in $(seq 100); do
    id=$(xdotool search --name 'Zentavo影楼缩图助手' 2>/dev/null | head -1)
    [ -n "$id" ] && return 0
    sleep 0.2
  done
  return 1
}
# The status line under the bar (control 1010) once it reads $1, else what it last read.
status_line() {
  for _ in $(seq 50); do
    line=$(wine "$helper" text 'Zentavo影楼缩图助手' 1010 2>/dev/null)
    [ "$line" = "$1" ] && break
    sleep 0.2
  done
  printf '%s' "$line"
}

# MulDiv of Windows: A*B/C rounded to the nearest.
muldiv() { echo $((($1 * $2 + $3 / 2) / $3)); }

# 0. The window as it appears: its client area is the template's 308 x 118 dialog units at the
#    base units of its font, and every Chinese character of its texts is drawn as itself.
wine "$exe" >/dev/null 2>&1 &
pid=$!
wait_window || fail "no window appeared"
look=$(wine "$helper" look 'Zentavo影楼缩图助手' 2>&1) || fail "Chinese texts not readable: $(sed 1d <<<"$look" | head -5 | tr '\n' ';')"
read -r _ w h _ bx by <<<"$(head -1 <<<"$look")"
if [ -n "$by" ]; then
  want="$(muldiv 308 "$bx" 4) $(muldiv 118 "$by" 8)"
  [ "$w $h" = "$want" ] || fail "window of $w x $h pixels, not the template's $want at base units $bx x $by"
else
  fail "cannot measure the window: $look"
fi
xdotool key --window "$id" Escape 2>/dev/null
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "Esc did not end the window"

# 1. Start PATHs: one drop, the copies beside the first item, in the folder of the size given;
#    a PATH that names nothing is named in the status line, in the words of the Linux window.
mkdir -p "$work/small/影楼"
photo 300 200 "$work/small/影楼/a.jpg"
photo 200 300 "$work/small/b.JPG"
gone=$(win "$work/small/不在.jpg")
wine "$exe" --max-side 100 "$(win "$work/small/影楼")" "$gone" "$(win "$work/small/b.JPG")" >/dev/null 2>&1 &
pid=$!
wait_window || fail "no window appeared"
for _ in $(seq 100); do [ -f "$work/small/100/b.JPG" ] && break; sleep 0.2; done
for f in "$work/small/100/影楼/a.jpg" "$work/small/100/b.JPG"; do
  complete_jpeg "$f" || fail "no complete copy ${f#"$work/"}"
done
want="找不到 $gone　<a>详情</a>"
got=$(status_line "$want")
[ "$got" = "$want" ] || fail "status after a batch with a missing start path: '$got', not '$want'"
xdotool key --window "$id" Escape 2>/dev/null
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "Esc did not end the idle window"

# Only PATHs that name nothing: nothing runs, and the line says so.
wine "$exe" "$gone" >/dev/null 2>&1 &
pid=$!
wait_window || fail "no window appeared for a missing path"
want="找不到 $gone，未压缩任何图片　<a>详情</a>"
got=$(status_line "$want")
[ "$got" = "$want" ] || fail "status for a missing start path alone: '$got', not '$want'"
[ -e "$work/small/1000" ] && fail "a folder of copies was made for a path that names nothing"
xdotool key --window "$id" Escape 2>/dev/null
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "Esc did not end the window"

# 2. A drag from an X11 file manager (XDND, file:// URIs): Wine hands it to the window as
#    WM_DROPFILES with Z:\ paths, and the dropped folder and file are made into copies.
if cc -O1 "$(dirname "$0")/xdnd_source.c" -o "$work/xdnd_source" -lX11 2>"$work/cc.log"; then
  mkdir -p "$work/drag/拖 进" && photo 320 240 "$work/drag/拖 进/c.jpg" && photo 240 320 "$work/drag/d.jpg"
  wine "$exe" >/dev/null 2>&1 &
  pid=$!
  wait_window || fail "no window appeared for the drag"
  xdotool mousemove --window "$id" 100 100 2>/dev/null
  "$work/xdnd_source" "$id" "$work/drag/拖 进" "$work/drag/d.jpg" || fail "the window did not take the drag"
  for _ in $(seq 100); do [ -f "$work/drag/1000/d.jpg" ] && break; sleep 0.2; done
  for f in "$work/drag/1000/拖 进/c.jpg" "$work/drag/1000/d.jpg"; do
    complete_jpeg "$f" || fail "no complete copy after the drag: ${f#"$work/"}"
  done
  xdotool key --window "$id" Escape 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$pid" 2>/dev/null && fail "Esc did not end the window after the drag"
else
  fail "cannot build the drag source: $(cat "$work/cc.log")"
fi

# 3. Esc in the middle of a batch: the program ends soon, with only complete copies.
mkdir -p "$work/big"
for i in $(seq -w 1 40); do photo 2400 1600 "$work/big/$i.jpg"; done
wine "$exe" --max-side 800 "$(win "$work/big")" >/dev/null 2>&1 &
pid=$!
wait_window || fail "no window appeared for the big batch"
for _ in $(seq 150); do [ -n "$(ls "$work/800/big" 2>/dev/null)" ] && break; sleep 0.1; done
xdotool key --window "$id" Escape 2>/dev/null
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "Esc did not end the program during a batch"
made=$(ls "$work/800/big" 2>/dev/null | wc -l)
[ "$made" -lt 40 ] || fail "the batch was not stopped: all 40 copies made"
for f in "$work/800/big"/*; do
  [ -e "$f" ] || continue
  case $f in *.jpg) complete_jpeg "$f" || fail "incomplete copy after Esc: ${f#"$work/"}" ;;
             *) fail "left behind after Esc: ${f#"$work/"}" ;; esac
done
echo "window: Esc after $made of 40 copies" >&2

wineserver -k 2>/dev/null
exit "$failed"
