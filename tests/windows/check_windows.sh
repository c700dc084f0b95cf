#!/usr/bin/env bash
# The Windows build as a person meets it, under wine (run by scripts/windows-test.sh after the
# test programs, with WINEPREFIX set to a throw-away prefix):
#   1. mzip.exe packs a Korean folder in every format; the host's peer tools judge the archives
#      (ZIP "version made by" MS-DOS), and mzip.exe unpacks them again from a Korean folder;
#   2. the real window on Xvfb with openbox: the first-run question about 350 ms after start on a
#      fresh profile, its registry entries (wine reg query), the screenshot BUILD/screenshot-windows.png
#      (copied to docs/ by hand after looking at it), and morvanezip.exe ARCHIVE asking where to extract, answered
#      from the keyboard, and extracting;
#      then 2, 10 and 1,000 files added by drops and by the open dialog and packed through the
#      save dialog (tests/windows/check_window_items.sh, with screenshots);
#   3. the installer: its icon, installed through its pages, the program started from the last
#      page and registered, the uninstaller taking back the files and the registration.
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
source "$root/tests/windows/check_helpers.sh"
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

# Archives the peers write, with their own options, unpacked by mzip.exe: names as the writer
# stored them (the UTF-8 flag in ZIP, pax records in TAR), content byte for byte.
peers="$work/남이 만든 것"
mkdir -p "$peers" "$work/info-zip"
( cd "$(dirname "$source_folder")" &&
  7z a -tzip -bd "$peers/7-zip.zip" 한글폴더 >/dev/null &&
  python3 -c "import shutil; shutil.make_archive('$peers/python', 'zip', '.', '한글폴더')" &&
  bsdtar --format pax -czf "$peers/bsdtar-pax.tgz" 한글폴더 &&
  tar --format=posix -cJf "$peers/gnu-tar-posix.txz" 한글폴더 &&
  python3 -c "import tarfile; t = tarfile.open('$peers/python-pax.tbz2', 'w:bz2', format=tarfile.PAX_FORMAT); t.add('한글폴더'); t.close()" )
for archive in "$peers"/*; do
  name="$(basename "$archive")"
  mzip extract "$(win "$archive")" "$(win "$peers/풀기-$name")" >/dev/null
  check "mzip.exe extracts what $name's writer made, names and content" diff -r "$source_folder" "$peers/풀기-$name/한글폴더"
done
# Info-ZIP's zip of Debian stores UTF-8 names without the UTF-8 flag: read in code page 437, as
# the rule for unflagged names says and as Python reads them.
( cd "$(dirname "$source_folder")" && zip -qr "$work/info-zip/info-zip.zip" 한글폴더 )
python3 -m zipfile -e "$work/info-zip/info-zip.zip" "$work/info-zip/python"
mzip extract "$(win "$work/info-zip/info-zip.zip")" "$(win "$work/info-zip/mzip")" >/dev/null
check "mzip.exe extracts Info-ZIP's unflagged names in code page 437, as Python does" \
  diff -r "$work/info-zip/python" "$work/info-zip/mzip"

# mzip.exe in a console: given a terminal (script), wine draws the program's console on it, in
# the terminal's UTF-8, from what the program wrote as console text. Bytes written to a console
# would be read in its code page (949 here), as cmd.exe on a Korean Windows reads them.
in_console() { script -qec "$1" /dev/null 2>/dev/null </dev/null | tr -d '\r' || true; }
listed="$(in_console "wine '$dist/mzip.exe' list -q '$(win "$archives/압축.zip")'")"
check "mzip.exe shows Korean names in a console" grep -q "한글폴더/하위 폴더/자료.bin" <<<"$listed"
refused="$(in_console "wine '$dist/mzip.exe' test '$(win "$work/없는 파일.zip")'")"
check "and its Korean messages" grep -q "압축 파일을 찾을 수 없습니다:" <<<"$refused"
check "mzip.exe writes UTF-8 to a pipe" grep -q "한글폴더/인사.txt" <(mzip list "$(win "$archives/압축.tgz")")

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
# made for it. A TBZ2, which goes through the decoded TAR's work file in the output folder.
mkdir -p "$work/받은 곳" "$work/target"
cp "$archives/압축.tbz2" "$work/받은 곳/받은 파일.tbz2"
wine "$dist/morvanezip.exe" "$(win "$work/받은 곳/받은 파일.tbz2")" 2> >(quiet) &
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
check "the extraction leaves nothing in its folder but the archive's tree" \
  test "$(ls -A "$work/target/받은 파일")" = "한글폴더"
wineserver -k >/dev/null 2>&1 || true
# The list filled by drops and by the open dialog, and packed through the save dialog.
finished=false
while IFS= read -r line; do
  echo "$line"
  case "$line" in
    "PASS   : "*) passed=$((passed + 1)) ;;
    "FAIL!  : "*) failed=$((failed + 1)) ;;
    "Window item checks: "*) finished=true ;;
  esac
  # Their last line: whatever the checks left running cannot hold this loop open.
  [ "$finished" = true ] && break
done < <(timeout --kill-after=10 1200 "$root/tests/windows/check_window_items.sh" "$out" 2> >(quiet) || true)
check "the window item checks ran to their end" $finished

# 3. The installer, on a fresh profile of its own, and the uninstaller taking back what the
# installed program's registration wrote.
# The dist folder that scripts/windows-test.sh has just built and deployed.
setup="$("$root/scripts/package-windows.sh" --built "$out" | tail -n 1)"
# The installer shows the application's icon (MUI2 puts its own in unless told), in every size.
mkdir -p "$work/icons/setup" "$work/icons/app"
wrestool -x -t 14 "$setup" >"$work/icons/setup.ico" 2>/dev/null
icotool -x -o "$work/icons/setup" "$work/icons/setup.ico" 2>/dev/null
icotool -x -o "$work/icons/app" "$root/assets/app_icon.ico" 2>/dev/null
check "the installer's icon is the application's" \
  diff <(cd "$work/icons/setup" && md5sum -- * | cut -d' ' -f1) <(cd "$work/icons/app" && md5sum -- * | cut -d' ' -f1)
export WINEPREFIX="$work/install-prefix"
DISPLAY= wineboot --init >/dev/null 2>&1 || true
wineserver -w
# Installed as a user does: Enter on the folder page installs, Enter on the last page, whose
# "MorvaneZIP 실행" is ticked, finishes and starts the program.
wine "$setup" 2> >(quiet) &
disown $!
window_shown "MorvaneZIP 설치" 60 || true
sleep 2
xdotool search --name "MorvaneZIP 설치" windowactivate --sync 2>/dev/null || true
xdotool key Return
sleep 8
import -window root "$out/installer-finish.png"
xdotool search --name "MorvaneZIP 설치" windowactivate --sync 2>/dev/null || true
xdotool key Return
check "the last page's \"MorvaneZIP 실행\" starts the installed program" window_shown "기본 프로그램 설정" 60
installed="$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/Programs/MorvaneZIP' -type d | head -n 1)"
check "the installer installs to %LOCALAPPDATA%\\Programs\\MorvaneZIP" test -f "$installed/morvanezip.exe"
check "the uninstaller stands beside the programs" test -f "$installed/uninstall.exe"
check "a Start-menu shortcut" test -n "$(find "$WINEPREFIX/drive_c/users" -name 'MorvaneZIP.lnk' -path '*Start Menu*')"
check "the uninstaller is registered for this user" \
  grep -q "$(project_version "$root")" \
  <(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\MorvaneZIP' /v DisplayVersion 2> >(quiet))
wine "$installed/mzip.exe" extract "$(win "$archives/압축.zip")" "$(win "$work/설치본")" >/dev/null 2> >(quiet)
check "the installed mzip.exe extracts" diff -r "$source_folder" "$work/설치본/한글폴더"
check "Settings shows the installed size" \
  grep -q "EstimatedSize.*REG_DWORD" <(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\MorvaneZIP' /v EstimatedSize 2> >(quiet))
# Another program's open-with value, which the uninstaller must leave alone.
wine reg add 'HKCU\Software\Classes\.zip\OpenWithProgids' /v Other.Archive /d "" /f >/dev/null 2>&1
# The installed program's first start, from the installer: its offer accepted, as a user does.
sleep 0.5
xdotool search --name "기본 프로그램 설정" windowactivate --sync 2>/dev/null || true
xdotool key Return
check "the installed program registers itself" window_shown "연결 프로그램 등록 완료" 30
sleep 0.5
xdotool key Return
sleep 1
wineserver -k >/dev/null 2>&1 || true
installed_exe="$(winepath -w "$installed/morvanezip.exe" 2>/dev/null)"  # C:\users\..., as the program sees itself
check "its open command names the installed program" \
  grep -qiF "\"$installed_exe\" \"%1\"" <(wine reg query 'HKCU\Software\Classes\MorvaneZIP.Archive\shell\open\command' /ve 2> >(quiet) | tr -d '\r')
wineserver -k >/dev/null 2>&1 || true
wine "$installed/uninstall.exe" /S 2> >(quiet)
sleep 3
wineserver -w
absent() { ! wine reg query "$@" >/dev/null 2>&1; }
check "the silent uninstall removes every installed file" test ! -e "$installed"
check "and the shortcut" test -z "$(find "$WINEPREFIX/drive_c/users" -name 'MorvaneZIP.lnk')"
check "and the Uninstall key" absent 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\MorvaneZIP'
check "and the ProgID with its verbs" absent 'HKCU\Software\Classes\MorvaneZIP.Archive'
check "and the application entry" absent 'HKCU\Software\Classes\Applications\morvanezip.exe'
check "and the open-with entries" absent 'HKCU\Software\Classes\.tar.bz2\OpenWithProgids'
check "and the capabilities" absent 'HKCU\Software\MorvaneZIP'
check "and the registered application" absent 'HKCU\Software\RegisteredApplications' /v MorvaneZIP
check "and the first-run flag" absent 'HKCU\Software\Morvane\MorvaneZIP' /v default_app_prompt_shown
check "another program's open-with value stays" \
  grep -q "Other.Archive" <(wine reg query 'HKCU\Software\Classes\.zip\OpenWithProgids' 2> >(quiet))
check "and ours beside it goes" absent 'HKCU\Software\Classes\.zip\OpenWithProgids' /v MorvaneZIP.Archive
# A registration that names another copy of the program is that copy's: it stays.
wine "$setup" /S 2> >(quiet)
wineserver -w
wine reg add 'HKCU\Software\Classes\MorvaneZIP.Archive\shell\open\command' /ve \
  /d '"C:\Other\morvanezip.exe" "%1"' /f >/dev/null 2>&1
wine "$installed/uninstall.exe" /S 2> >(quiet)
sleep 3
wineserver -w
check "another copy's registration survives the uninstall" \
  grep -qF 'C:\Other\morvanezip.exe' <(wine reg query 'HKCU\Software\Classes\MorvaneZIP.Archive\shell\open\command' /ve 2> >(quiet))
kill "$wm" "$xvfb" 2>/dev/null || true
wm="" xvfb=""
unset DISPLAY

echo "Windows checks: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
