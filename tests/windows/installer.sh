#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh Wine prefix: a silent install puts the programs,
# the Start menu entry, the uninstall entry and Explorer's menu and Send To entries in place; the
# menu entry's command started once per item of a 50-item selection makes one batch; the
# silent uninstall leaves nothing of it behind.
# Usage: tests/windows/installer.sh SETUP_EXE WORK_DIR   (the selection needs an X display:
#        run it under xvfb-run)
set -uo pipefail
export LC_ALL=C.UTF-8
setup=$(realpath "$1") work=$(realpath -m "$2")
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
for kind in 'Directory' 'SystemFileAssociations\.jpg' 'SystemFileAssociations\.jpeg'; do
  for size in 800 1000 1200; do
    key="[HKEY_CURRENT_USER\\Software\\Classes\\$kind\\shell\\ZentavoImageDecode.$size]"
    grep -qF "$key" <<<"$installed" || fail "no menu entry $key"
    grep -A4 -F "$key" <<<"$installed" | grep -qF "\"MUIVerb\"=\"缩小到 $size 像素\"" || fail "no label on $key"
    grep -A2 -F "${key%]}\\command]" <<<"$installed" | grep -qF -- "--max-side $size \\\"%1\\\"" ||
      fail "no command on $key"
  done
done
grep -qF '[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZentavoImageDecode]' <<<"$installed" ||
  fail "not listed under installed apps"

# A selection of 50 photos, "缩小到 800 像素" chosen: Explorer starts the entry's command once
# per item, all at once. One window must take them all as one drop.
command=$(grep -A2 -F '[HKEY_CURRENT_USER\Software\Classes\SystemFileAssociations\.jpg\shell\ZentavoImageDecode.800\command]' <<<"$installed" |
          sed -n 's/^@="\(.*\)"$/\1/p' | sed 's/\\\\/\\/g; s/\\"/"/g')
exe_win=${command%%\" *}; exe_win=${exe_win#\"}
exe_unix=$app/ZentavoImageDecode.exe
[ "$exe_win" = 'C:\users\'"$user"'\AppData\Local\Programs\ZentavoImageDecode\ZentavoImageDecode.exe' ] ||
  fail "menu command names another program: $command"
sel=$work/selection
mkdir -p "$sel"
for i in $(seq -w 1 50); do
  { printf 'P6\n64 48\n255\n'; head -c $((64 * 48 * 3)) /dev/urandom; } | cjpeg >"$sel/$i.jpg"
done
for i in $(seq -w 1 50); do
  wine "$exe_unix" --max-side 800 "Z:${sel//\//\\}\\$i.jpg" >/dev/null 2>&1 &
done
for _ in $(seq 60); do
  [ "$(ls "$sel/800" 2>/dev/null | wc -l)" -ge 50 ] && break
  sleep 1
done
sleep 2
windows=$(pgrep -fc 'ZentavoImageDecode\.exe' || true)
[ "$windows" = 1 ] || fail "a selection of 50 left $windows processes, not one window"
[ "$(ls "$sel/800" 2>/dev/null | wc -l)" = 50 ] || fail "the selection's batch wrote $(ls "$sel/800" 2>/dev/null | wc -l) of 50 copies"
[ "$(ls -d "$sel"/*/ | wc -l)" = 1 ] || fail "more than one output folder: $(ls "$sel")"
wineserver -k
wineserver -w

wine "$app/uninstall.exe" /S >/dev/null 2>&1
wineserver -w
sleep 1  # the uninstaller copies itself and runs from the copy; let it end
wineserver -w
[ ! -e "$app" ] || fail "left behind: $(ls -A "$app")"
[ ! -e "$start/Zentavo影楼缩图助手.lnk" ] || fail "Start menu entry left behind"
ls "$sendto" 2>/dev/null | grep -q '缩小到' && fail "Send To entries left behind"
left=$(reg_dump | grep -i 'ZentavoImageDecode')
[ -z "$left" ] || fail "registry keys left behind: $left"

exit "$failed"
