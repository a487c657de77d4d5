#!/usr/bin/env bash
# The Windows-only behaviour of zentavo-shrink.exe, run under Wine: path forms (drive letters,
# UNC shares, either slash), names outside the ANSI code page, trees deeper than 260 characters,
# old copies held open or read-only, an unchanged re-run and Ctrl-C. Each row of the table at the
# end is one case; every case runs, and the script fails when any of them fails.
# Usage: tests/windows/cases.sh WINEPREFIX SHRINK_EXE HELPER_EXE WORK_DIR [CASE_NAME...]
# (Wine shows the Linux root as Z:, so a Linux path P is Z:P with "\" on the Windows side.)
set -uo pipefail
export LC_ALL=C.UTF-8
abs() { mkdir -p "$(dirname "$1")" && echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
prefix=$(abs "$1") shrink=$(abs "$2") helper=$(abs "$3") work=$(abs "$4")
shift 4
only=("$@")
here=$(cd "$(dirname "$0")" && pwd)
wine=$here/../../scripts/wine-run.sh
side=100

for tool in cjpeg djpeg rdjpgcom; do
  command -v "$tool" >/dev/null || { echo "cases: $tool missing (libjpeg-turbo-progs)" >&2; exit 2; }
done

# ---- helpers --------------------------------------------------------------------------------
win() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
# Runs the program (cwd: $run_dir when set); stdout, stderr and the exit status land in
# $out, $err and $rc.
run_shrink() {
  local o e
  o=$(mktemp) e=$(mktemp)
  (cd "${run_dir:-$work}" && "$wine" --prefix "$prefix" "$shrink" --max-side "$side" "$@" >"$o" 2>"$e")
  rc=$?
  out=$(tr -d '\r' <"$o") err=$(tr -d '\r' <"$e")
  rm -f "$o" "$e"
}
fail() { printf '    %s\n' "$@"; failed=1; }
# A WxH baseline JPEG of noise, so that decoding does real work.
make_photo() {
  { printf 'P6\n%d %d\n255\n' "$1" "$2"; head -c $(($1 * $2 * 3)) /dev/urandom; } | cjpeg -quality 90 >"$3"
}
dims() { rdjpgcom -verbose "$1" 2>/dev/null | sed -n 's/^JPEG image is \([0-9]*\)w \* \([0-9]*\)h.*/\1x\2/p'; }
# A copy that decodes to the end without a warning.
complete_jpeg() { [ -s "$1" ] && [ -z "$(djpeg -outfile /dev/null "$1" 2>&1)" ]; }
expect_rc() { [ "$rc" -eq "$1" ] || fail "exit status $rc, expected $1; stderr: ${err:0:400}"; }
expect_copy() {  # PATH WxH
  if [ ! -f "$1" ]; then fail "no copy at ${1#"$work/"}"; return; fi
  complete_jpeg "$1" || fail "copy ${1#"$work/"} is not a complete JPEG"
  [ "$(dims "$1")" = "$2" ] || fail "copy ${1#"$work/"} is $(dims "$1"), expected $2"
}
expect_only_files() {  # DIR NAME... : no temporary or stray file beside the copies
  local actual expected
  actual=$(cd "$1" && find . -type f | sed 's|^\./||' | sort)
  expected=$(printf '%s\n' "${@:2}" | sort)
  [ "$actual" = "$expected" ] || fail "files in ${1#"$work/"}: $(echo $actual), expected: $(echo $expected)"
}
# Inode, change time and modification time of every file under DIR: a rewrite changes them.
stamps() { find "$1" -type f -printf '%i %C@ %T@ %P\n' | sort -k4; }

# A shoot folder DIR with a 320x240 photo a.jpg and a 240x320 photo b.JPG.
make_shoot() {
  mkdir -p "$1"
  cp "$work/photos/landscape.jpg" "$1/a.jpg"
  cp "$work/photos/portrait.jpg" "$1/b.JPG"
}
expect_shoot_copies() {
  expect_copy "$1/a.jpg" 100x75
  expect_copy "$1/b.JPG" 75x100
}

# ---- cases ----------------------------------------------------------------------------------
# A path form: the shoot at $d/shoot dropped as typed by TYPED (a function of $d printing it).
# PRINTED, when not empty, is the output folder expected on stdout.
drop_form() {
  local typed=$1 printed=$2
  make_shoot "$d/shoot"
  run_shrink "$($typed)"
  expect_rc 0
  expect_shoot_copies "$d/$side/shoot"
  if [ -n "$printed" ]; then
    [ "$out" = "$($printed)" ] || fail "stdout '$out', expected '$($printed)'"
  fi
}
backslashes() { win "$d/shoot"; }
backslashes_out() { win "$d/$side"; }
forward_slashes() { printf 'Z:%s' "$d/shoot"; }
mixed_slashes() { printf 'Z:%s\\shoot/' "$d"; }
relative() { printf 'shoot'; }
unc() { printf '\\\\nas\\photos\\shoot'; }
unc_out() { printf '\\\\nas\\photos\\%s' "$side"; }

case_relative() { run_dir=$d drop_form relative backslashes_out; }
case_unc() {
  # Wine serves \\SERVER\SHARE from dosdevices/unc/SERVER/SHARE.
  mkdir -p "$prefix/dosdevices/unc/nas"
  ln -sfn "$d" "$prefix/dosdevices/unc/nas/photos"
  drop_form unc unc_out
}

# The share root itself dropped, with or without its trailing separator: its output folder is
# inside it, as for a drive root.
case_unc_root() {
  mkdir -p "$prefix/dosdevices/unc/nas"
  ln -sfn "$d" "$prefix/dosdevices/unc/nas/photos"
  cp "$work/photos/landscape.jpg" "$d/a.jpg"
  local typed
  for typed in '\\nas\photos' '\\nas\photos\' '//nas/photos'; do
    rm -rf "$d/$side" "$prefix/dosdevices/unc/nas/$side"
    run_shrink "$typed"
    expect_rc 0
    expect_copy "$d/$side/a.jpg" 100x75
    [ "$out" = "$(unc_out)" ] || fail "$typed: stdout '$out', expected '$(unc_out)'"
    [ ! -e "$prefix/dosdevices/unc/nas/$side" ] || fail "$typed: a folder was written beside the share"
  done
  rm -rf "$prefix/dosdevices/unc/nas/$side"  # an old build writes it there
}

# Windows ignores letter case in every script: "Émile" and "émile" are one folder there, so the
# copy belongs to the first source and the second is reported; the same for file names.
case_letter_case() {
  mkdir -p "$d/card/Émile" "$d/other/émile"
  cp "$work/photos/landscape.jpg" "$d/card/Émile/001.jpg"
  cp "$work/photos/portrait.jpg" "$d/other/émile/001.jpg"
  cp "$work/photos/landscape.jpg" "$d/card/Émile/Été.jpg"
  cp "$work/photos/portrait.jpg" "$d/other/émile/éTÉ.JPG"
  run_shrink "$(win "$d/card/Émile")" "$(win "$d/other/émile")"
  expect_rc 1
  expect_copy "$d/card/$side/Émile/001.jpg" 100x75
  expect_copy "$d/card/$side/Émile/Été.jpg" 100x75
  expect_only_files "$d/card/$side" "Émile/001.jpg" "Émile/Été.jpg"
  [ "$(grep -c 'its copy belongs to an earlier source' <<<"$err")" -eq 2 ] ||
    fail "not both later sources reported: ${err:0:400}"
  grep -q '^zentavo-shrink: 2 of 4 images converted, 0 already up to date, 2 failed$' <<<"$err" ||
    fail "summary: ${err:0:400}"
}

# A Chinese folder tree with Japanese kana and emoji in the names (outside any ANSI code page
# but UTF-8 and UTF-16 alike); the output folder is printed in UTF-8.
case_unicode() {
  local tree=$d/影楼/婚纱照
  mkdir -p "$tree/新娘 かなカナ" "$tree/😀 party"
  cp "$work/photos/landscape.jpg" "$tree/新娘 かなカナ/新娘.jpg"
  cp "$work/photos/portrait.jpg" "$tree/😀 party/🎉👰.jpeg"
  cp "$work/photos/landscape.jpg" "$tree/ひらがな.JPG"
  run_shrink "$(win "$tree")"
  expect_rc 0
  expect_copy "$d/影楼/$side/婚纱照/新娘 かなカナ/新娘.jpg" 100x75
  expect_copy "$d/影楼/$side/婚纱照/😀 party/🎉👰.jpeg" 75x100
  expect_copy "$d/影楼/$side/婚纱照/ひらがな.JPG" 100x75
  [ "$out" = "$(win "$d/影楼/$side")" ] || fail "stdout '$out', expected '$(win "$d/影楼/$side")'"
}

# Sources and copies both deeper than 260 characters (the old MAX_PATH).
case_deep() {
  local rel="" i
  for ((i = 1; i <= 8; i++)); do rel+="/level-$i-a-folder-name-of-forty-characters"; done
  make_shoot "$d/deep$rel"
  local copy=$d/$side/deep$rel/a.jpg
  [ "${#copy}" -gt 300 ] || fail "the tree is not deep enough (${#copy} characters)"
  run_shrink "$(win "$d/deep")"
  expect_rc 0
  expect_shoot_copies "$d/$side/deep$rel"
}

# An old copy that another program holds open without sharing: that image fails with a reason,
# the old copy stays as it was, no temporary is left behind, the other image is converted; once
# released, the next run replaces it.
case_held_open() {
  make_shoot "$d/shoot"
  run_shrink "$(win "$d/shoot")"
  expect_rc 0
  local copy=$d/$side/shoot/a.jpg
  cp "$copy" "$d/old-copy.jpg"
  # A retouched source: other pixels, other size, a later date.
  cp "$work/photos/square.jpg" "$d/shoot/a.jpg"
  touch -d '+1 hour' "$d/shoot/a.jpg" "$d/shoot/b.JPG"
  rm -f "$d/stop"
  "$wine" --prefix "$prefix" "$helper" hold "$(win "$copy")" "$(win "$d/stop")" >"$d/held.txt" 2>&1 &
  local holder=$! i
  for ((i = 0; i < 200; i++)); do grep -q held "$d/held.txt" 2>/dev/null && break; sleep 0.05; done
  grep -q held "$d/held.txt" || fail "the helper did not open the copy: $(cat "$d/held.txt")"
  run_shrink "$(win "$d/shoot")"
  touch "$d/stop"
  wait "$holder"
  expect_rc 1
  grep -q 'a\.jpg: ' <<<"$err" || fail "no failure line for a.jpg on stderr: ${err:0:400}"
  cmp -s "$copy" "$d/old-copy.jpg" || fail "the held copy was changed"
  expect_copy "$d/$side/shoot/b.JPG" 75x100
  expect_only_files "$d/$side/shoot" a.jpg b.JPG
  run_shrink "$(win "$d/shoot")"
  expect_rc 0
  expect_copy "$copy" 100x100
}

# A read-only old copy is replaced like any other (Wine shows a file without write permission
# as FILE_ATTRIBUTE_READONLY).
case_read_only() {
  make_shoot "$d/shoot"
  run_shrink "$(win "$d/shoot")"
  expect_rc 0
  local copy=$d/$side/shoot/a.jpg
  chmod a-w "$copy"
  cp "$work/photos/square.jpg" "$d/shoot/a.jpg"
  touch -d '+1 hour' "$d/shoot/a.jpg"
  run_shrink "$(win "$d/shoot")"
  expect_rc 0
  expect_copy "$copy" 100x100
  expect_only_files "$d/$side/shoot" a.jpg b.JPG
}

# An unchanged re-run writes nothing: every copy keeps its file, change time and date.
case_rerun() {
  make_shoot "$d/shoot/one"
  make_shoot "$d/shoot/two"
  run_shrink "$(win "$d/shoot")"
  expect_rc 0
  stamps "$d/$side" >"$d/before.txt"
  sleep 1.1  # a rewrite now would show as a new change time
  run_shrink "$(win "$d/shoot")"
  expect_rc 0
  stamps "$d/$side" >"$d/after.txt"
  cmp -s "$d/before.txt" "$d/after.txt" || fail "the re-run rewrote copies: $(diff "$d/before.txt" "$d/after.txt" | head -4)"
  grep -q '0 of 4 images converted, 4 already up to date, 0 failed' <<<"$err" ||
    fail "unexpected summary: ${err:0:400}"
}

# Ctrl-C (Wine turns SIGINT to the program's process into CTRL_C_EVENT) while a batch runs: the
# pictures in flight finish, none is begun, the "stopped:" summary is printed, and the process
# ends as on Ctrl-C: STATUS_CONTROL_C_EXIT (0xC000013A), which Wine hands on to Linux as its low
# byte 0x3A.
case_ctrl_c() {
  local photos=80 i
  mkdir -p "$d/shoot"
  for ((i = 1; i <= photos; i++)); do ln "$work/photos/large.jpg" "$d/shoot/p$i.jpg"; done
  local copies=$d/$side/shoot
  (cd "$work" && exec "$wine" --prefix "$prefix" "$shrink" --max-side "$side" --jobs 2 "$(win "$d/shoot")" \
     >"$d/out.txt" 2>"$d/err.txt") &
  local pid=$!
  for ((i = 0; i < 600; i++)); do
    [ -n "$(find "$copies" -name '*.jpg' 2>/dev/null | head -1)" ] && break
    sleep 0.02
  done
  kill -INT "$pid"
  wait "$pid"
  rc=$?
  err=$(tr -d '\r' <"$d/err.txt")
  [ "$rc" -eq $((0xC000013A & 0xFF)) ] || fail "exit status $rc, expected $((0xC000013A & 0xFF)) (Ctrl-C)"
  grep -q '^zentavo-shrink: stopped: [0-9]* of '"$photos"' images converted, [1-9][0-9]* not started' <<<"$err" ||
    fail "no 'stopped:' summary with pictures not started: ${err:0:400}"
  local n=0 f
  for f in "$copies"/*; do
    [ -e "$f" ] || continue
    n=$((n + 1))
    case $f in *.jpg) complete_jpeg "$f" || fail "incomplete copy ${f#"$work/"}" ;; *) fail "stray file ${f#"$work/"}" ;; esac
  done
  [ "$n" -lt "$photos" ] || fail "all $photos pictures were converted: the stop came too late to tell"
}

# ---- the table --------------------------------------------------------------------------------
# name | what it checks | how
table=(
  "drive-backslashes|drive-letter path with backslashes|drop_form backslashes backslashes_out"
  "drive-forward-slashes|drive-letter path with forward slashes|drop_form forward_slashes ''"
  "drive-mixed-slashes|both slashes and a trailing one|drop_form mixed_slashes ''"
  "relative|relative path from the current folder|case_relative"
  "unc|UNC share \\\\nas\\photos|case_unc"
  "unc-root|the share root itself \\\\nas\\photos|case_unc_root"
  "letter-case|names differing in letter case only, Émile and émile|case_letter_case"
  "unicode|Chinese tree, kana and emoji names|case_unicode"
  "deep|tree deeper than 260 characters|case_deep"
  "held-open|old copy held open by another process|case_held_open"
  "read-only|read-only old copy|case_read_only"
  "rerun|unchanged re-run writes nothing|case_rerun"
  "ctrl-c|Ctrl-C in the middle of a batch|case_ctrl_c"
)

rm -rf "$work"
mkdir -p "$work/photos"
[ -e "$prefix/dosdevices/z:" ] || "$wine" --prefix "$prefix" cmd /c exit >/dev/null 2>&1
make_photo 320 240 "$work/photos/landscape.jpg"
make_photo 240 320 "$work/photos/portrait.jpg"
make_photo 300 300 "$work/photos/square.jpg"
make_photo 2400 1800 "$work/photos/large.jpg"

passed=0 failures=()
for row in "${table[@]}"; do
  IFS='|' read -r name what how <<<"$row"
  if [ ${#only[@]} -gt 0 ] && [[ " ${only[*]} " != *" $name "* ]]; then continue; fi
  d=$work/$name
  mkdir -p "$d"
  failed=0 run_dir=""
  echo "case $name: $what"
  eval "$how"
  if [ "$failed" -eq 0 ]; then
    echo "  passed"; passed=$((passed + 1))
  else
    echo "  FAILED"; failures+=("$name")
  fi
done
echo "windows cases: $passed passed, ${#failures[@]} failed ${failures[*]}"
[ ${#failures[@]} -eq 0 ]
