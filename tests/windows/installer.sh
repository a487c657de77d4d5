#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh Wine prefix: a silent install puts the programs,
# the Start menu entry, the uninstall entry and Explorer's menu entries (DropTarget verbs, each
# size a COM class served by the program) and Send To entries in place; a selection of 2 000 items
# dropped on a menu entry's class as Explorer does (tests/windows/drop_client.cpp) makes one
# window and one batch, three selections in a row three; the silent uninstall leaves nothing behind:
# no key of its own, and none of the keys above its menu entries unless another program's
# entries or values are in it.
# Usage: tests/windows/installer.sh SETUP_EXE WORK_DIR DROP_CLIENT WIN_HELPER   (the windows need
#        an X display: run it under xvfb-run)
set -uo pipefail
export LC_ALL=C.UTF-8
setup=$(realpath "$1") work=$(realpath -m "$2") client=$(realpath "$3") helper=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
failed=0
fail() { printf 'installer: %s\n' "$*" >&2; failed=1; }

wineboot --init >/dev/null 2>&1
wineserver -w
user=$(wine cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')
home=$WINEPREFIX/drive_c/users/$user
app=$home/AppData/Local/Programs/ZentavoImageDecode
start="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
sendto=$home/AppData/Roaming/Microsoft/Windows/SendTo
# What the installer may leave: every key and file it makes is named here.
reg_dump() { wine regedit /E "$work/hkcu.reg" 'HKEY_CURRENT_USER\Software' >/dev/null 2>&1; iconv -f UTF-16 -t UTF-8 "$work/hkcu.reg" | tr -d '\r'; }

# An earlier version's menu entry (a command) on folders: the install must replace it.
wine reg add 'HKCU\Software\Classes\Directory\shell\ZentavoImageDecode.800\command' /ve /d '"old.exe" "%1"' /f >/dev/null 2>&1
# Another program's menu entry on JPEG files and a value on the .jpg key, beside the entries the
# install adds: the uninstall must leave both (the fresh prefix has no other key there).
foreign_entry='HKEY_CURRENT_USER\Software\Classes\SystemFileAssociations\.jpeg\shell\OtherViewer'
foreign_value_key='HKEY_CURRENT_USER\Software\Classes\SystemFileAssociations\.jpg'
wine reg add "$foreign_entry" /ve /d 'Other viewer' /f >/dev/null 2>&1
wine reg add "$foreign_value_key" /v PerceivedType /d image /f >/dev/null 2>&1
wine "$setup" /S >/dev/null 2>&1
wineserver -w

for f in ZentavoImageDecode.exe zentavo-shrink.exe uninstall.exe; do
  [ -f "$app/$f" ] || fail "not installed: $f"
done
[ -f "$start/Zentavo影楼缩图助手.lnk" ] || fail "no Start menu entry"
for size in 800 1000 1200; do
  [ -f "$sendto/缩小到 $size 像素.lnk" ] || fail "no Send To entry for $size"
done
installed=$(reg_dump)
# Explorer's menu entries: DropTarget verbs with the Player model (no limit on the selection),
# each size's class a local server of the installed program that names the size.
declare -A class
for size in 800 1000 1200; do
  key="[HKEY_CURRENT_USER\\Software\\Classes\\Directory\\shell\\ZentavoImageDecode.$size\\DropTarget]"
  class[$size]=$(grep -A2 -F "$key" <<<"$installed" | sed -n 's/^"CLSID"="\({[0-9A-F-]*}\)"$/\1/p')
  [ -n "${class[$size]}" ] || { fail "no DropTarget class on $key"; continue; }
  server="[HKEY_CURRENT_USER\\Software\\Classes\\CLSID\\${class[$size]}\\LocalServer32]"
  grep -A2 -F "$server" <<<"$installed" |
    grep -qF '@="\"C:\\users\\'"$user"'\\AppData\\Local\\Programs\\ZentavoImageDecode\\ZentavoImageDecode.exe\" --max-side '"$size"'"' ||
    fail "no local server naming the program and the size $size: $(grep -A2 -F "$server" <<<"$installed" | tr '\n' ' ')"
done
[ "$(printf '%s\n' "${class[@]}" | sort -u | grep -c .)" = 3 ] || fail "the three sizes do not have three classes: ${class[*]}"
for kind in 'Directory' 'SystemFileAssociations\.jpg' 'SystemFileAssociations\.jpeg'; do
  for size in 800 1000 1200; do
    key="[HKEY_CURRENT_USER\\Software\\Classes\\$kind\\shell\\ZentavoImageDecode.$size]"
    grep -qF "$key" <<<"$installed" || fail "no menu entry $key"
    entry=$(sed -n "/^$(sed 's/[][\\.]/\\&/g' <<<"$key")\$/,/^\$/p" <<<"$installed")
    grep -qF "\"MUIVerb\"=\"缩小到 $size 像素\"" <<<"$entry" || fail "no label on $key"
    grep -qF '"MultiSelectModel"="Player"' <<<"$entry" || fail "no MultiSelectModel=Player on $key"
    grep -A2 -F "${key%]}\\DropTarget]" <<<"$installed" | grep -qF "\"CLSID\"=\"${class[$size]}\"" ||
      fail "$key does not name the class of $size"
    grep -qF "${key%]}\\command]" <<<"$installed" && fail "$key still has a command"
  done
done
grep -qF '[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZentavoImageDecode]' <<<"$installed" ||
  fail "not listed under installed apps"

# Wine 8 starts a local server only for a class under HKLM\Software\Classes (Windows reads the
# user's classes too): in this throw-away prefix the installer's class keys are copied there.
for size in 800 1000 1200; do
  wine regedit /E "$work/class.reg" "HKEY_CURRENT_USER\\Software\\Classes\\CLSID\\${class[$size]}" >/dev/null 2>&1
  iconv -f UTF-16 -t UTF-8 "$work/class.reg" | sed 's/^\[HKEY_CURRENT_USER\\/[HKEY_LOCAL_MACHINE\\/' |
    iconv -f UTF-8 -t UTF-16 >"$work/class-hklm.reg"
  wine regedit /S "$work/class-hklm.reg" >/dev/null 2>&1
done
wineserver -w

photo() { { printf 'P6\n%d %d\n255\n' "$1" "$2"; head -c $(($1 * $2 * 3)) /dev/urandom; } | cjpeg >"$3"; }
win() { local p=${1//\//\\}; printf 'Z:%s\n' "$p"; }
copies() { find "$1" -name '*.jpg' 2>/dev/null | wc -l; }
# Until $2 copies are in $1 (two minutes at most).
wait_copies() { for _ in $(seq 240); do [ "$(copies "$1")" -ge "$2" ] && break; sleep 0.5; done; }
windows() { xdotool search --name 'Zentavo影楼缩图助手' 2>/dev/null | wc -l; }
# The program's processes in this prefix (other Wine prefixes on the machine may run it too).
processes() {
  local n=0 pid
  for pid in $(pgrep -f 'ZentavoImageDecode\.exe'); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && n=$((n + 1))
  done
  echo "$n"
}
# Each Drop must return at once, not after the batch (which takes far longer): Explorer waits on
# it. Reading 2 000 names takes milliseconds; the bound leaves room for a loaded machine, where
# each of the calls between the two processes waits for a turn on a processor.
drop_ms_ok() { tr -d '\r' <<<"$1" | awk '/^drop [0-9]+ ms$/ { if ($2 >= 3000) bad = 1; n++ } END { exit !(n == '"$2"' && !bad) }'; }

# One selection of 2 000 items, "缩小到 800 像素" chosen: 1 990 photos (Chinese names, some with
# paths longer than 260 characters) and 10 folders of 5 photos, plus an item without a
# file-system path. One process, one window, one batch, every copy; the item without a path is
# named in the window's report.
sel=$work/选片
long=$sel/$(printf '长%.0s' $(seq 70))/$(printf '路%.0s' $(seq 70))
mkdir -p "$long"
photo 16 12 "$work/one.jpg"
: >"$work/list"
for i in $(seq -w 1 1990); do
  if [ "$i" -gt 1000 ] && [ "$i" -le 1020 ]; then f=$long/$(printf '客%.0s' $(seq 60))_$i.jpg; else f=$sel/客片_第${i}张.jpg; fi
  cp "$work/one.jpg" "$f"
  win "$f" >>"$work/list"
done
for d in $(seq -w 1 10); do
  mkdir -p "$sel/相册$d"
  for j in 1 2 3 4 5; do cp "$work/one.jpg" "$sel/相册$d/图$j.jpg"; done
  win "$sel/相册$d" >>"$work/list"
done
longest=0
while IFS= read -r p; do ((${#p} > longest)) && longest=${#p}; done <"$work/list"
((longest > 260)) || fail "no path of the selection is longer than 260 characters ($longest)"
# (Output to a file: Wine's services started by the client would hold a pipe open.)
wine "$client" "${class[800]}" --virtual "$(win "$work/list")" >"$work/drop.out" 2>&1 ||
  fail "the selection was not dropped: $(cat "$work/drop.out")"
out=$(cat "$work/drop.out")
printf 'installer: 2 000 items: %s\n' "$(tr -d '\r' <<<"$out")" >&2
drop_ms_ok "$out" 1 || fail "Drop of 2 000 paths did not return at once: $out"
wait_copies "$sel/800" 2040
sleep 2
[ "$(copies "$sel/800")" = 2040 ] || fail "the selection's batch wrote $(copies "$sel/800") of 2 040 copies"
[ "$(ls -d "$sel"/*/ | grep -vc -e '/相册' -e '/长')" = 1 ] || fail "more than one output folder: $(ls "$sel")"
[ "$(processes)" = 1 ] || fail "a selection of 2 000 left $(processes) processes, not one"
[ "$(windows)" = 1 ] || fail "a selection of 2 000 opened $(windows) windows, not one"
line=$(wine "$helper" text 'Zentavo影楼缩图助手' 1010 2>/dev/null)
case $line in
  '未读取 '*'（不是磁盘上的文件或文件夹）　<a>详情</a>') ;;
  *) fail "the report does not name the item without a path alone: '$line'" ;;
esac
wineserver -k
wineserver -w

# Two selections right after each other: each its own process, window and complete batch. The
# third comes from an old program, its names in the ANSI code page (Latin letters only, then).
mkdir -p "$work/ansi"
: >"$work/list-ansi"
for i in $(seq -w 1 30); do cp "$work/one.jpg" "$work/ansi/photo $i.jpg"; win "$work/ansi/photo $i.jpg" >>"$work/list-ansi"; done
for s in 甲 乙; do
  mkdir -p "$work/$s"
  : >"$work/list-$s"
  for i in $(seq -w 1 200); do cp "$work/one.jpg" "$work/$s/$s$i.jpg"; win "$work/$s/$s$i.jpg" >>"$work/list-$s"; done
done
wine "$client" "${class[1000]}" "$(win "$work/list-甲")" "$(win "$work/list-乙")" --ansi "$(win "$work/list-ansi")" >"$work/drop.out" 2>&1 ||
  fail "the three selections were not dropped: $(cat "$work/drop.out")"
out=$(cat "$work/drop.out")
printf 'installer: three selections: %s\n' "$(tr -d '\r' <<<"$out" | tr '\n' ' ')" >&2
drop_ms_ok "$out" 3 || fail "a Drop did not return at once: $out"
wait_copies "$work/甲/1000" 200
wait_copies "$work/乙/1000" 200
wait_copies "$work/ansi/1000" 30
sleep 2
for s in 甲 乙; do
  [ "$(copies "$work/$s/1000")" = 200 ] || fail "selection $s: $(copies "$work/$s/1000") of 200 copies"
done
[ "$(copies "$work/ansi/1000")" = 30 ] || fail "the ANSI selection: $(copies "$work/ansi/1000") of 30 copies"
[ "$(windows)" = 3 ] || fail "three selections opened $(windows) windows, not three"
wineserver -k
wineserver -w

# The mark's settings as the window keeps them: the uninstall removes them and the maker's keys
# above them, which are empty then.
mark_key='HKCU\Software\Zentavo\ZentavoImageDecode\Watermark'
for name in file place size opacity; do
  wine reg add "$mark_key" /v "$name" /d 'x' /f >/dev/null 2>&1
done
reg_dump | grep -qxF '[HKEY_CURRENT_USER\Software\Zentavo\ZentavoImageDecode\Watermark]' ||
  fail "cannot put the mark's settings in place"
wine "$app/uninstall.exe" /S >/dev/null 2>&1
wineserver -w
sleep 1  # the uninstaller copies itself and runs from the copy; let it end
wineserver -w
[ ! -e "$app" ] || fail "left behind: $(ls -A "$app")"
[ ! -e "$start/Zentavo影楼缩图助手.lnk" ] || fail "Start menu entry left behind"
ls "$sendto" 2>/dev/null | grep -q '缩小到' && fail "Send To entries left behind"
remaining=$(reg_dump)
left=$(grep -i -e 'ZentavoImageDecode' -e "${class[800]:-none}" -e "${class[1000]:-none}" -e "${class[1200]:-none}" <<<"$remaining")
[ -z "$left" ] || fail "registry keys left behind: $left"
# The keys above the menu entries and classes go once they are empty; those holding another
# program's entry or value stay, with it.
for key in 'Directory' 'Directory\shell' 'SystemFileAssociations\.jpg\shell' 'CLSID'; do
  grep -qxF "[HKEY_CURRENT_USER\\Software\\Classes\\$key]" <<<"$remaining" && fail "empty key left behind: $key"
done
grep -qF '[HKEY_CURRENT_USER\Software\Zentavo' <<<"$remaining" &&
  fail "the mark's keys left behind: $(grep -F 'Software\Zentavo' <<<"$remaining")"
grep -A1 -xF "[$foreign_entry]" <<<"$remaining" | grep -qxF '@="Other viewer"' ||
  fail "another program's menu entry was removed: $(grep -F 'SystemFileAssociations' <<<"$remaining")"
grep -A1 -xF "[$foreign_value_key]" <<<"$remaining" | grep -qxF '"PerceivedType"="image"' ||
  fail "another program's value on the .jpg key was removed: $(grep -F 'SystemFileAssociations' <<<"$remaining")"

exit "$failed"
