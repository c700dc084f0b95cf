#!/usr/bin/env bash
# The Windows build as a person meets it, under wine (run by scripts/windows-test.sh after the
# test programs, with WINEPREFIX set to a throw-away prefix):
#   1. mzip.exe packs a Korean folder in every format; the host's peer tools judge the archives
#      (ZIP "version made by" MS-DOS), and mzip.exe unpacks them again from a Korean folder;
#   2. the real window on Xvfb with openbox: the first-run question about 350 ms after start on a
#      fresh profile, its registry entries (wine reg query), the screenshot BUILD/screenshot-windows.png
#      (copied to docs/ by hand after looking at it), and morvanezip.exe ARCHIVE asking where to extract, answered
#      from the keyboard, and extracting;
#   3. the installer: silent install, the installed programs run, silent uninstall removes all.
# Usage: tests/windows/check_windows.sh BUILD     (the folder scripts/windows-build.sh made)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/packages.sh"
out="$(cd "$1" && pwd)"
dist="$out/dist"
: "${WINEPREFIX:?a throw-away WINEPREFIX}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=ko_KR.UTF-8 LANG=ko_KR.UTF-8
work="$(mktemp -d "${TMPDIR:-/tmp}/morvane-windows-check.XXXXXX")"
xvfb="" wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
passed=0 failed=0
check() {  # check NAME COMMAND...: one line per check, and a count at the end
  if "${@:2}"; then passed=$((passed + 1)); echo "PASS   : $1"; else failed=$((failed + 1)); echo "FAIL!  : $1"; fi
}
win() { echo "Z:${1//\//\\}"; }
quiet() { grep -v -e 'wine32' -e 'multiarch' -e 'dpkg --add' -e 'apt-get install' -e '^execute "dpkg' >&2 || true; }
mzip() { wine "$dist/mzip.exe" "$@" 2> >(quiet); }

# 1. mzip.exe and the peer tools.
source_folder="$work/원본 폴더/한글폴더"
mkdir -p "$source_folder/하위 폴더" "$source_folder/빈 폴더"
echo "안녕하세요" >"$source_folder/인사.txt"
head -c 300000 /dev/urandom >"$source_folder/하위 폴더/자료.bin"
archives="$work/보관함"
mkdir -p "$archives"
for format in zip tar tgz tar.gz tbz2 tar.bz2; do
  written="$(mzip create --format "$format" "$(win "$archives/압축")" "$(win "$source_folder")" | tr -d '\r')"
  check "mzip create $format prints the native path" test "$written" = "$(win "$archives/압축.$format")"
  archive="$archives/압축.$format"
  case "$format" in
    zip)
      check "unzip -t accepts the ZIP" unzip -tq "$archive"
      check "7z t accepts the ZIP" bash -c '7z t "$1" >/dev/null' 7z "$archive"
      check "every ZIP entry names MS-DOS as its host" python3 -c "
import sys, zipfile
entries = zipfile.ZipFile(sys.argv[1]).infolist()
sys.exit(0 if entries and all(e.create_system == 0 for e in entries) else 1)" "$archive" ;;
    tgz | tar.gz) check "gzip -t accepts the $format" gzip -t "$archive" ;;
    tbz2 | tar.bz2) check "bzip2 -t accepts the $format" bzip2 -t "$archive" ;;
  esac
  if [ "$format" != zip ]; then
    check "Python's tarfile reads the Korean names of the $format" python3 -c "
import sys, tarfile
names = tarfile.open(sys.argv[1]).getnames()
sys.exit(0 if '한글폴더/하위 폴더/자료.bin' in names and '한글폴더/빈 폴더' in names else 1)" "$archive"
  fi
  target="$work/풀린 곳/$format"
  mzip extract "$(win "$archive")" "$(win "$target")" >/dev/null
  check "mzip extract $format gives the Korean tree back" diff -r "$source_folder" "$target/한글폴더"
  check "no file extracted from the $format is read-only" test -z "$(find "$target" -type f ! -perm -u+w)"
done

# 2. The window, on a fresh profile of its own.
export WINEPREFIX="$work/prefix"
DISPLAY= wineboot --init >/dev/null 2>&1 || true
wineserver -w
# The fonts of a Korean Windows, which wine lacks: Qt asks for Arial (its face for the generic
# sans-serif), Tahoma (behind "MS Shell Dlg 2") and the Korean system faces; without them every
# family falls to the first face wine lists, a serif one. wine's replacements give each name a
# face of the host: Liberation Sans has Arial's metrics, Noto Sans CJK KR draws Hangul.
for replacement in 'Arial=Liberation Sans' 'Tahoma=DejaVu Sans' 'Gulim=Noto Sans CJK KR' \
  'Malgun Gothic=Noto Sans CJK KR'; do
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${replacement%%=*}" /d "${replacement#*=}" /f \
    >/dev/null 2>&1
done
wineserver -w
display=":98"
Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY="$display"
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
# window_shown TITLE SECONDS: waits for a window of that name
window_shown() {
  local end=$((SECONDS + $2))
  while [ $SECONDS -lt $end ]; do
    xdotool search --name "$1" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}
started=$(date +%s%N)
wine "$dist/morvanezip.exe" 2> >(quiet) &
app=$!
disown "$app"  # ended by wineserver -k below: no notice of it
check "the main window comes up" window_shown "MorvaneZIP" 60
shown=$(date +%s%N)
check "the first-run question comes up on a fresh profile" window_shown "기본 프로그램 설정" 30
asked=$(date +%s%N)
echo "first-run question: $(((asked - shown) / 1000000)) ms after the window, $(((asked - started) / 1000000)) ms after start"
sleep 0.5
xdotool search --name "기본 프로그램 설정" windowactivate --sync 2>/dev/null || true
xdotool key Return  # Yes, the default button
check "accepting it reports the registration" window_shown "연결 프로그램 등록 완료" 30
sleep 0.5
xdotool key Return
sleep 2
# reg.exe writes in the console's code page (949 here).
query() { wine reg query "$1" /v "$2" 2> >(quiet) | iconv -f CP949 -t UTF-8 | tr -d '\r'; }
exe="$(win "$dist/morvanezip.exe")"
check "the open command is registered for this user" \
  grep -qF "\"$exe\" \"%1\"" <(wine reg query 'HKCU\Software\Classes\MorvaneZIP.Archive\shell\open\command' /ve 2> >(quiet))
check "the extract verb is registered" grep -q "MorvaneZIP으로 압축 해제" <(query 'HKCU\Software\Classes\MorvaneZIP.Archive\shell\extract' MUIVerb)
check ".tar.bz2 lists MorvaneZIP.Archive under open-with" \
  grep -q "MorvaneZIP.Archive" <(wine reg query 'HKCU\Software\Classes\.tar.bz2\OpenWithProgids' 2> >(quiet))
check "the capabilities are listed under RegisteredApplications" \
  grep -q 'Software\\MorvaneZIP\\Capabilities' <(query 'HKCU\Software\RegisteredApplications' MorvaneZIP)
check "the offer is remembered" grep -q "default_app_prompt_shown" <(wine reg query 'HKCU\Software\Morvane\MorvaneZIP' 2> >(quiet))
kill "$app" 2>/dev/null || true
wineserver -k >/dev/null 2>&1 || true
sleep 1

# The second start asks nothing; its window is the screenshot.
wine "$dist/morvanezip.exe" 2> >(quiet) &
app=$!
disown "$app"  # ended by wineserver -k below: no notice of it
window_shown "MorvaneZIP" 60 || true
sleep 3
check "the second start asks nothing" bash -c '! xdotool search --name "기본 프로그램 설정" >/dev/null 2>&1'
# import, not xwd: xwd reads wine's dialogs back black.
import -window root "$out/screenshot-windows.png"
check "the screenshot is 1280x720" test "$(identify -format '%wx%h' "$out/screenshot-windows.png")" = 1280x720
wineserver -k >/dev/null 2>&1 || true
sleep 1

# morvanezip.exe ARCHIVE: the folder question comes first; the folder is typed into the dialog's
# name box and Enter takes it (wine's folder dialog ignores Enter with the box empty, where
# Windows takes the folder shown). The archive's folder name is Korean, and so is the folder
# made for it.
mkdir -p "$work/받은 곳" "$work/target"
cp "$archives/압축.tgz" "$work/받은 곳/받은 파일.tgz"
wine "$dist/morvanezip.exe" "$(win "$work/받은 곳/받은 파일.tgz")" 2> >(quiet) &
app=$!
disown "$app"  # ended by wineserver -k below: no notice of it
check "morvanezip.exe ARCHIVE asks where to extract" window_shown "압축 해제 위치 선택" 60
# wine's dialog takes the focus once it is drawn (its caption is wine's own).
for _ in $(seq 100); do
  case "$(xdotool getactivewindow getwindowname 2>/dev/null)" in "" | MorvaneZIP | "압축 해제 위치 선택") sleep 0.1 ;; *) break ;; esac
done
sleep 1
xdotool type --delay 20 "$(win "$work/target")"
xdotool key Return
check "the answer starts the extraction, which reports its end" window_shown "압축 해제 완료" 60
check "morvanezip.exe ARCHIVE extracts the Korean tree" diff -r "$source_folder" "$work/target/받은 파일/한글폴더"
wineserver -k >/dev/null 2>&1 || true
kill "$wm" "$xvfb" 2>/dev/null || true
wm="" xvfb=""
unset DISPLAY

# 3. The installer.
# The dist folder that scripts/windows-test.sh has just built and deployed.
setup="$("$root/scripts/package-windows.sh" --built "$out" | tail -n 1)"
export WINEPREFIX="$work/install-prefix"
DISPLAY= wineboot --init >/dev/null 2>&1 || true
wineserver -w
wine "$setup" /S 2> >(quiet)
wineserver -w
installed="$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/Programs/MorvaneZIP' -type d | head -n 1)"
check "the installer installs to %LOCALAPPDATA%\\Programs\\MorvaneZIP" test -f "$installed/morvanezip.exe"
check "the uninstaller stands beside the programs" test -f "$installed/uninstall.exe"
check "a Start-menu shortcut" test -n "$(find "$WINEPREFIX/drive_c/users" -name 'MorvaneZIP.lnk' -path '*Start Menu*')"
check "the uninstaller is registered for this user" \
  grep -q "$(project_version "$root")" \
  <(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\MorvaneZIP' /v DisplayVersion 2> >(quiet))
wine "$installed/mzip.exe" extract "$(win "$archives/압축.zip")" "$(win "$work/설치본")" >/dev/null 2> >(quiet)
check "the installed mzip.exe extracts" diff -r "$source_folder" "$work/설치본/한글폴더"
wineserver -k >/dev/null 2>&1 || true
wine "$installed/uninstall.exe" /S 2> >(quiet)
sleep 3
wineserver -w
check "the silent uninstall removes every installed file" test ! -e "$installed"
check "and the shortcut" test -z "$(find "$WINEPREFIX/drive_c/users" -name 'MorvaneZIP.lnk')"
check "and the Uninstall key" bash -c "! wine reg query 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MorvaneZIP' >/dev/null 2>&1"

echo "Windows checks: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
