#!/usr/bin/env bash
# The Win32 window under Wine on a virtual X screen: at 100 % to 200 % display scaling it shows
# the template's size, Chinese that can be read (not a box per character) and every text whole;
# started with PATHs it runs them as one drop and makes the copies, and its status line names the
# PATHs that name nothing; a drag from an X11 drag source makes the copies; size lists typed with
# real key presses reach the size box whole; Esc during a batch ends the program, and every copy then on disk is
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
    same_line "$line" "$1" && break
    sleep 0.2
  done
  printf '%s' "$line"
}

# Whether status line $1 is $2 as the window shows it: the same, or cut in the middle with "…"
# (a line too long for the window), keeping $2's start and end.
same_line() {
  [ "$1" = "$2" ] && return 0
  case $1 in *…*) ;; *) return 1 ;; esac
  local head=${1%%…*} tail=${1#*…}
  [ "${2#"$head"}" != "$2" ] && [ "${2%"$tail"}" != "$2" ] && [ ${#1} -lt ${#2} ]
}

# No mark kept from an earlier run of this prefix: every start below begins without one.
wine reg delete 'HKCU\Software\Zentavo' /f >/dev/null 2>&1

# Keys of their own for the full-width comma and digits, while no Wine process runs (one that
# started before keeps the old map for every window after it): typed with a key that xdotool
# maps on the fly, Wine loses some of them. The mapper stays connected to the display until the
# end, so the map lasts while no other program is (the X server resets when its last client
# leaves), and puts the keys where Wine gives them virtual keys (see map_keys.c).
wineserver -w
keys_pid=
if cc -O1 "$(dirname "$0")/map_keys.c" -o "$work/map_keys" -lX11 2>"$work/cc-keys.log"; then
  "$work/map_keys" FF0C FF10 FF11 FF12 FF13 FF14 FF15 FF16 FF17 FF18 FF19 >"$work/map_keys.out" 2>&1 &
  keys_pid=$!
  for _ in $(seq 100); do grep -q mapped "$work/map_keys.out" && break; kill -0 "$keys_pid" 2>/dev/null || break; sleep 0.1; done
  grep -q mapped "$work/map_keys.out" || fail "cannot map the full-width keys: $(cat "$work/map_keys.out")"
else
  fail "cannot build the key mapper: $(cat "$work/cc-keys.log")"
fi
trap '[ -z "$keys_pid" ] || kill "$keys_pid" 2>/dev/null' EXIT

# MulDiv of Windows: A*B/C rounded to the nearest.
muldiv() { echo $((($1 * $2 + $3 / 2) / $3)); }

# Display scaling of the prefix, in dots per inch (96 is 100 %), for the windows started after it.
set_dpi() {
  wineserver -w
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wineserver -w
}

# 0. The window as it appears, at 100 %, 125 %, 150 % and 200 % display scaling: its client area
#    is the template's 308 x 118 dialog units at the base units of its font, every Chinese
#    character of its texts is drawn as itself, and every text shows whole: each label, the
#    link, the button and the status line with its "详情" (a start PATH that names nothing puts
#    one there) fits its control in the dialog's font and runs into no other text.
gone=$(win "$work/不在/客户原片.jpg")
for dpi in 96 120 144 192; do
  set_dpi "$dpi"
  wine "$exe" "$gone" >/dev/null 2>&1 &
  pid=$!
  wait_window || fail "no window appeared at $dpi dpi"
  want="找不到 $gone，未压缩任何图片　<a>详情</a>"
  got=$(status_line "$want")
  same_line "$got" "$want" || fail "status at $dpi dpi: '$got', not '$want'"
  look=$(wine "$helper" look 'Zentavo影楼缩图助手' 2>&1) || fail "Chinese texts not readable at $dpi dpi: $(sed 1d <<<"$look" | head -5 | tr '\n' ';')"
  read -r _ w h _ bx by <<<"$(head -1 <<<"$look")"
  if [ -n "$by" ]; then
    want="$(muldiv 308 "$bx" 4) $(muldiv 118 "$by" 8)"
    [ "$w $h" = "$want" ] || fail "window of $w x $h pixels at $dpi dpi, not the template's $want at base units $bx x $by"
  else
    fail "cannot measure the window at $dpi dpi: $look"
  fi
  fit=$(wine "$helper" fit 'Zentavo影楼缩图助手' 2>&1) || fail "texts not whole at $dpi dpi: $(grep -v '^fits' <<<"$fit" | tr '\n' ';')"
  printf '%s\n' "$fit" >"$work/fit-$dpi.txt"
  for text in 加水印 水印…; do
    grep -q "^fits $text:" <<<"$fit" || fail "the top row has no '$text' that fits at $dpi dpi"
  done
  [ "$dpi" = 96 ] && look96=$look
  [ "$dpi" = 144 ] && import -window "$id" "$work/window-150.png" 2>/dev/null
  # The mark dialog, opened by "水印…": readable, and every text whole (no mark kept yet).
  wine "$helper" click 'Zentavo影楼缩图助手' 1013 >/dev/null 2>&1 || fail "cannot click 水印… at $dpi dpi"
  mark_look=$(wine "$helper" look '水印' 2>&1) || fail "mark dialog not readable at $dpi dpi: $(sed 1d <<<"$mark_look" | head -5 | tr '\n' ';')"
  fit=$(wine "$helper" fit '水印' 2>&1) || fail "mark dialog texts not whole at $dpi dpi: $(grep -v '^fits' <<<"$fit" | tr '\n' ';')"
  printf '%s\n' "$fit" >"$work/mark-fit-$dpi.txt"
  for text in 水印图片： 选择… 位置： 大小： 不透明度： 预览： 确定 取消 "%（占照片短边）" "（未选择，可把图片拖到这里）"; do
    grep -qF "fits $text:" <<<"$fit" || fail "the mark dialog has no '$text' that fits at $dpi dpi"
  done
  if [ "$dpi" = 96 ] || [ "$dpi" = 144 ]; then
    mark_id=$(xdotool search --name '^水印$' 2>/dev/null | head -1)
    [ -n "$mark_id" ] && import -window "$mark_id" "$work/mark-dialog-$dpi.png" 2>/dev/null
  fi
  wine "$helper" click '水印' 2 >/dev/null 2>&1
  for _ in $(seq 50); do xdotool search --name '^水印$' >/dev/null 2>&1 || break; sleep 0.2; done
  xdotool key --window "$id" Escape 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$pid" 2>/dev/null && fail "Esc did not end the window at $dpi dpi"
done
# The checks below measure the window at 100 %.
set_dpi 96
read -r _ _ _ _ bx by <<<"$(grep -m1 '^client' <<<"$look96")"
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
same_line "$got" "$want" || fail "status after a batch with a missing start path: '$got', not '$want'"
xdotool key --window "$id" Escape 2>/dev/null
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "Esc did not end the idle window"

# Only PATHs that name nothing: nothing runs, and the line says so.
wine "$exe" "$gone" >/dev/null 2>&1 &
pid=$!
wait_window || fail "no window appeared for a missing path"
want="找不到 $gone，未压缩任何图片　<a>详情</a>"
got=$(status_line "$want")
same_line "$got" "$want" || fail "status for a missing start path alone: '$got', not '$want'"
[ -e "$work/small/1000" ] && fail "a folder of copies was made for a path that names nothing"
xdotool key --window "$id" Escape 2>/dev/null
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "Esc did not end the window"

# 1b. A status line too long for its control (a missing start path of a realistic name and three
#     bad photos) is cut in the middle, and "详情" is drawn: a screenshot of the window has the
#     link's blue in the status row (the rest of the row is grey text).
mkdir -p "$work/long/set"
for i in 1 2 3; do echo "no picture" >"$work/long/set/bad$i.jpg"; done
wine "$exe" "$(win "$work/long/2024-05-01 张三李四婚礼精修/客户原片")" "$(win "$work/long/set")" >/dev/null 2>&1 &
pid=$!
wait_window || fail "no window appeared for the long status line"
want="找不到 $(win "$work/long/2024-05-01 张三李四婚礼精修/客户原片")，有 3 张图片未能压缩　<a>详情</a>"
got=$(status_line "$want")
case $got in *…*"　<a>详情</a>") same_line "$got" "$want" || fail "long status line '$got' is not '$want' cut in the middle" ;;
             *) fail "long status line not cut to end with its link: '$got'" ;; esac
sleep 1
if import -window "$id" "$work/long-status.png" 2>/dev/null; then
  # The status control, 14,93 to 226,102 in dialog units; the X window is the client area.
  crop="$(($(muldiv 212 "$bx" 4)))x$(($(muldiv 102 "$by" 8) - $(muldiv 93 "$by" 8)))+$(muldiv 14 "$bx" 4)+$(muldiv 93 "$by" 8)"
  blue=$(convert "$work/long-status.png" -crop "$crop" +repage -fx "(b-r)>0.25" -format "%[fx:round(mean*w*h)]" info: 2>&1)
  [ "${blue:-0}" -ge 20 ] 2>/dev/null || fail "no link drawn in the status row ($crop) of $work/long-status.png: $blue blue pixels"
else
  fail "cannot grab the window"
fi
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

# 2b. A list of sizes typed into the size box with real key events is taken whole, however long
#     (ASCII or full-width commas and digits, as a Chinese input method types them), and a drop
#     then makes one folder per size.
if [ -x "$work/xdnd_source" ]; then
  for sizes in "800,1000,1200" "800，1000，1200" "８００，１０００，１２００"; do
    rm -rf "$work/list" && mkdir -p "$work/list/在" && photo 1600 1200 "$work/list/在/e.jpg"
    # Under a loaded Xvfb a window may not have the focus yet when the typing starts: the box
    # then took no key at all (it reads "1000"), and the try is made again with a fresh window.
    # A box that took only part of the list (no full-width character, or only its start) is
    # the fault looked for and is never tried again.
    for try in 1 2 3; do
      wine "$exe" >/dev/null 2>&1 &
      pid=$!
      wait_window || fail "no window appeared for the size list"
      # Tab from the results button (the first tab stop) to the size box selects its text,
      # which the typing then replaces: real key presses (XTEST) into the focused window. The
      # pointer rests on the window and a click on the instructions (no focus) activates it.
      sleep 1
      xdotool mousemove --window "$id" 100 100 2>/dev/null
      xdotool windowfocus "$id" 2>/dev/null
      sleep 0.3
      xdotool click 1 2>/dev/null
      sleep 0.3
      xdotool key Tab 2>/dev/null
      sleep 0.5
      xdotool type --delay 150 "$sizes" 2>/dev/null
      sleep 0.5
      got=$(wine "$helper" text 'Zentavo影楼缩图助手' 1008 2>/dev/null)
      [ "$got" != 1000 ] || [ "$try" = 3 ] && break
      echo "window: try $try took no keys ('$got'), again" >&2
      xdotool key --window "$id" Escape 2>/dev/null
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    done
    [ "$got" = "$sizes" ] || fail "size box reads '$got' after typing '$sizes'"
    xdotool mousemove --window "$id" 100 100 2>/dev/null
    "$work/xdnd_source" "$id" "$work/list/在" || fail "the window did not take the drag of the size list '$sizes'"
    for _ in $(seq 100); do [ -f "$work/list/1200/在/e.jpg" ] && break; sleep 0.2; done
    sleep 0.5
    made=$(cd "$work/list" && ls -d */ | tr -d / | sort -n | tr '\n' ' ')
    [ "$made" = "在 800 1000 1200 " ] || fail "after typing '$sizes' and a drop, folders: $made"
    for side in 800 1000 1200; do
      complete_jpeg "$work/list/$side/在/e.jpg" || fail "no complete $side copy after typing '$sizes'"
    done
    xdotool key --window "$id" Escape 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$pid" 2>/dev/null && fail "Esc did not end the window after the size list"
  done
fi

# 4. The mark on proofs. The box starts unticked; ticking it without a usable mark kept opens
#    the mark dialog, and "取消" leaves it unticked and nothing kept. A damaged file shows its
#    reason in place of the preview; a file dropped onto the dialog, a place chosen, a size and
#    opacity typed and "确定" land in the registry, tick the box and come back in a new start;
#    "取消" after changes keeps the old. A drop with the box ticked makes marked copies and says
#    "已加水印"; a kept mark that can no longer be read shows why, and nothing runs.
mark_key='HKEY_CURRENT_USER\Software\Zentavo\ZentavoImageDecode\Watermark'
# The kept values, "name=value" a line, as the registry holds them.
kept() {
  rm -f "$work/kept.reg"
  wine regedit /E "$work/kept.reg" "$mark_key" >/dev/null 2>&1
  [ -f "$work/kept.reg" ] && iconv -f UTF-16 -t UTF-8 "$work/kept.reg" | tr -d '\r' |
    sed -n 's/^"\([a-z]*\)"="\(.*\)"$/\1=\2/p' | sed 's/\\\\/\\/g' | sort
}
mark_dialog() { xdotool search --name '^水印$' 2>/dev/null | head -1; }
# Waits (up to 10 s, for a loaded machine) until the 加水印 box reads $1 (0 or 1); true when it does.
box_becomes() {
  for _ in $(seq 50); do
    [ "$(wine "$helper" check 'Zentavo影楼缩图助手' 1012 2>/dev/null)" = "$1" ] && return 0
    sleep 0.2
  done
  return 1
}
# Waits the same way until the kept settings read $1.
kept_becomes() {
  for _ in $(seq 50); do [ "$(kept)" = "$1" ] && return 0; sleep 0.2; done
  return 1
}
wait_mark_dialog() { for _ in $(seq 50); do mark_id=$(mark_dialog); [ -n "$mark_id" ] && return 0; sleep 0.2; done; return 1; }
wait_mark_closed() { for _ in $(seq 50); do [ -z "$(mark_dialog)" ] && return 0; sleep 0.2; done; return 1; }
# Control $2 of the dialog titled $1 once it reads $3, else what it last read.
read_until() {
  for _ in $(seq 25); do
    got=$(wine "$helper" text "$1" "$2" 2>/dev/null)
    [ "$got" = "$3" ] && break
    sleep 0.2
  done
  printf '%s' "$got"
}
end_window() {
  xdotool key --window "$id" Escape 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$pid" 2>/dev/null && fail "Esc did not end the window ($1)"
}
if [ -x "$work/xdnd_source" ]; then
  mkdir -p "$work/mark/标志" "$work/mark/客户"
  convert -size 40x20 xc:'rgb(255,0,0)' "$work/mark/标志/红.png"
  printf 'not a picture' >"$work/mark/标志/坏.png"
  # (A colour photo: a grey one would take the mark's luma.)
  convert -size 1200x800 xc:'rgb(128,128,128)' -type TrueColor -quality 95 "$work/mark/客户/灰.jpg"
  wine "$exe" >/dev/null 2>&1 &
  pid=$!
  wait_window || fail "no window appeared for the mark"
  [ "$(wine "$helper" check 'Zentavo影楼缩图助手' 1012 2>/dev/null)" = 0 ] || fail "加水印 is ticked at start"
  wine "$helper" click 'Zentavo影楼缩图助手' 1012 >/dev/null 2>&1
  wait_mark_dialog || fail "ticking 加水印 without a mark kept opened no mark dialog"
  got=$(read_until '水印' 1021 '（未选择，可把图片拖到这里）')
  [ "$got" = '（未选择，可把图片拖到这里）' ] || fail "the mark dialog's file line reads '$got' without a mark"
  wine "$helper" click '水印' 2 >/dev/null 2>&1
  wait_mark_closed || fail "取消 did not close the mark dialog"
  sleep 0.5
  [ "$(wine "$helper" check 'Zentavo影楼缩图助手' 1012 2>/dev/null)" = 0 ] || fail "加水印 ticked after 取消 without a mark"
  [ -z "$(kept)" ] || fail "取消 kept settings: $(kept | tr '\n' ' ')"

  # Again, with a damaged file dropped first, then a good one, and the settings changed.
  wine "$helper" click 'Zentavo影楼缩图助手' 1012 >/dev/null 2>&1
  wait_mark_dialog || fail "ticking 加水印 again opened no mark dialog"
  xdotool mousemove --window "$mark_id" 30 30 2>/dev/null
  "$work/xdnd_source" "$mark_id" "$work/mark/标志/坏.png" || fail "the mark dialog did not take the drop of a file"
  bad=$(win "$work/mark/标志/坏.png")
  got=$(read_until '水印' 1021 "$bad")
  [ "$got" = "$bad" ] || fail "after a drop the file line reads '$got', not '$bad'"
  reason=$(wine "$helper" text '水印' 1034 2>/dev/null)
  case $reason in 水印图片不能用：*"$bad") ;; *) fail "a damaged mark shows '$reason' in place of the preview" ;; esac
  "$work/xdnd_source" "$mark_id" "$work/mark/标志/红.png" || fail "the mark dialog did not take the second drop"
  good=$(win "$work/mark/标志/红.png")
  got=$(read_until '水印' 1021 "$good")
  [ "$got" = "$good" ] || fail "after the second drop the file line reads '$got', not '$good'"
  [ -z "$(wine "$helper" text '水印' 1034 2>/dev/null)" ] || fail "a usable mark still shows a reason: $(wine "$helper" text '水印' 1034)"
  wine "$helper" select '水印' 1024 4 >/dev/null 2>&1 || fail "cannot choose a place"
  wine "$helper" set '水印' 1026 40 >/dev/null 2>&1 || fail "cannot type the size"
  wine "$helper" set '水印' 1030 100 >/dev/null 2>&1 || fail "cannot type the opacity"
  got=$(read_until '水印' 1024 居中)
  [ "$got" = 居中 ] || fail "the place reads '$got', not 居中"
  wine "$helper" click '水印' 1 >/dev/null 2>&1
  wait_mark_closed || fail "确定 did not close the mark dialog"
  want=$(printf 'file=%s\nopacity=100\nplace=centre\nsize=40\n' "$good")
  kept_becomes "$want" || fail "确定 kept '$(kept | tr '\n' ' ')', not '$(tr '\n' ' ' <<<"$want")'"
  box_becomes 1 || fail "加水印 not ticked after a usable mark was kept"

  # 取消 after changes keeps the old settings.
  wine "$helper" click 'Zentavo影楼缩图助手' 1013 >/dev/null 2>&1
  wait_mark_dialog || fail "水印… opened no mark dialog"
  wine "$helper" set '水印' 1026 77 >/dev/null 2>&1
  wine "$helper" select '水印' 1024 9 >/dev/null 2>&1
  "$work/xdnd_source" "$mark_id" "$work/mark/标志/坏.png" >/dev/null 2>&1
  sleep 0.5
  wine "$helper" click '水印' 2 >/dev/null 2>&1
  wait_mark_closed || fail "取消 did not close the mark dialog"
  sleep 0.5
  [ "$(kept)" = "$want" ] || fail "取消 changed the kept settings to '$(kept | tr '\n' ' ')'"

  # A drop with the box ticked: marked copies (the opaque red mark over the grey photo's
  # centre), and the line says so.
  xdotool mousemove --window "$id" 100 100 2>/dev/null
  "$work/xdnd_source" "$id" "$work/mark/客户" || fail "the window did not take the drag of a folder to mark"
  for _ in $(seq 100); do [ -f "$work/mark/1000/客户/灰.jpg" ] && break; sleep 0.2; done
  complete_jpeg "$work/mark/1000/客户/灰.jpg" || fail "no complete marked copy"
  want_line='已加水印'
  got=$(status_line "$want_line")
  [ "$got" = "$want_line" ] || fail "status after a marked run: '$got', not '$want_line'"
  centre=$(convert "$work/mark/1000/客户/灰.jpg" -format '%[fx:round(255*p{500,333}.r)] %[fx:round(255*p{500,333}.g)] %[fx:round(255*p{20,20}.r)]' info: 2>&1)
  read -r red green corner <<<"$centre"
  { [ "${red:-0}" -ge 200 ] && [ "${green:-255}" -le 60 ] && [ "${corner:-0}" -ge 110 ] && [ "${corner:-255}" -le 146 ]; } 2>/dev/null ||
    fail "the copy is not marked in its centre only (centre red/green, corner red: $centre)"
  end_window "after a marked run"

  # A new start: the box is unticked again, and the dialog shows what was kept.
  wine "$exe" >/dev/null 2>&1 &
  pid=$!
  wait_window || fail "no window appeared for the kept mark"
  [ "$(wine "$helper" check 'Zentavo影楼缩图助手' 1012 2>/dev/null)" = 0 ] || fail "加水印 is ticked at a new start"
  wine "$helper" click 'Zentavo影楼缩图助手' 1013 >/dev/null 2>&1
  wait_mark_dialog || fail "水印… opened no mark dialog in a new start"
  for pair in "1021=$good" 1024=居中 1026=40 1030=100; do
    got=$(read_until '水印' "${pair%%=*}" "${pair#*=}")
    [ "$got" = "${pair#*=}" ] || fail "in a new start, control ${pair%%=*} of the mark dialog reads '$got', not '${pair#*=}'"
  done
  # The file chooser opens with its title over the dialog ("取消" there changes nothing).
  wine "$helper" click '水印' 1022 >/dev/null 2>&1
  for _ in $(seq 50); do wine "$helper" text '选择水印图片' 2 >/dev/null 2>&1 && break; sleep 0.2; done
  wine "$helper" text '选择水印图片' 2 >/dev/null 2>&1 || fail "选择… opened no chooser titled 选择水印图片"
  wine "$helper" click '选择水印图片' 2 >/dev/null 2>&1
  for _ in $(seq 50); do xdotool search --name '^选择水印图片$' >/dev/null 2>&1 || break; sleep 0.2; done
  wine "$helper" click '水印' 2 >/dev/null 2>&1
  wait_mark_closed || fail "取消 did not close the mark dialog in a new start"

  # Ticked with a kept mark that can no longer be read: the drop does not run, the line says why.
  wine "$helper" click 'Zentavo影楼缩图助手' 1012 >/dev/null 2>&1
  box_becomes 1 || fail "加水印 not ticked with a usable mark kept"
  cp "$work/mark/标志/坏.png" "$work/mark/标志/红.png"
  rm -rf "$work/mark/1000"
  xdotool mousemove --window "$id" 100 100 2>/dev/null
  "$work/xdnd_source" "$id" "$work/mark/客户" || fail "the window did not take the drag with a broken mark"
  # (The line names the file at its end; cut in the middle when too long for the window.)
  for _ in $(seq 50); do
    got=$(wine "$helper" text 'Zentavo影楼缩图助手' 1010 2>/dev/null)
    case $got in 水印图片不能用：*红.png) break ;; esac
    sleep 0.2
  done
  case $got in 水印图片不能用：*红.png) ;; *) fail "a drop with a broken kept mark says '$got'" ;; esac
  sleep 1
  [ -e "$work/mark/1000" ] && fail "a drop with a broken kept mark made copies"
  end_window "after a broken mark"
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
