#!/usr/bin/env bash
# The window under wine as a person fills it (run by tests/windows/check_windows.sh on its
# display): 2, 10 and 1,000 files put in the list by a real drop from the host's X server (the
# drag_source helper, XDND) and by the system's own open dialog, each shown in a screenshot
# (BUILD/items-<how>-<count>.png) and then packed through the system's save dialog, as ZIP,
# with TAR.GZ chosen there, and once with each of its types, and the archive's entries counted.
# Usage: tests/windows/check_window_items.sh BUILD     (DISPLAY, WINEPREFIX set; prints PASS/FAIL lines)
set -euo pipefail
out="$(cd "$1" && pwd)"
dist="$out/dist"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
: "${WINEPREFIX:?a WINEPREFIX}" "${DISPLAY:?a display}"
work="$(mktemp -d "${TMPDIR:-/tmp}/morvane-items.XXXXXX")"
cleanup() { wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"; }
trap cleanup EXIT
source "$here/check_helpers.sh"
app_running() { xdotool search --name '^MorvaneZIP$' >/dev/null 2>&1; }

# The host's drag source, built against the host's Qt.
# shellcheck disable=SC2046
g++ -std=c++17 -fPIC -O1 "$here/drag_source.cpp" -o "$work/drag_source" $(pkg-config --cflags --libs Qt6Widgets)

# The files: Korean and plain names; a drop of two brings a folder too (the open dialog takes
# files: a folder named in it is opened, as on Windows).
make_items() {  # make_items COUNT FOLDER HOW: prints the paths, one per line
  local count=$1 folder=$2 how=$3
  mkdir -p "$folder"
  if [ "$count" -eq 2 ] && [ "$how" = drop ]; then
    echo evil >"$folder/evil.zip" && mkdir -p "$folder/folder" && echo inside >"$folder/folder/inside.txt"
    printf '%s\n' "$folder/evil.zip" "$folder/folder"
    return
  fi
  for i in $(seq -w 1 "$count"); do
    if [ $((10#$i % 2)) -eq 0 ]; then name="자료 $i.txt"; else name="file-$i.txt"; fi
    echo "$i" >"$folder/$name"
    echo "$folder/$name"
  done
}

# Starts the program on a profile that has answered the first-run offer already.
start_app() {
  wine reg add 'HKCU\Software\Morvane\MorvaneZIP' /v default_app_prompt_shown /d true /f >/dev/null 2>&1
  wine "$dist/morvanezip.exe" >/dev/null 2>&1 &
  disown $!
  window_shown '^MorvaneZIP$' 60
  sleep 2
  app="$(xdotool search --name "^MorvaneZIP$" | head -n 1 || true)"
}

# The window's own places, from its top left corner (the layout is fixed in pixels).
click_in_app() { xdotool mousemove --window "$app" "$1" "$2" click 1; }
ADD_FILES=(148 321)
COMPRESS=(148 163)
DROP_AREA=(689 109)

# xclip stays to serve the clipboard until the display ends. Started from this shell it would
# keep every descriptor the shell has open, among them the pipes that check_windows.sh reads
# this script's output and errors through, and that reader would wait for it forever: it is
# started with none of them.
to_clipboard() {  # to_clipboard TEXT
  python3 -c 'import subprocess, sys
subprocess.run(["xclip", "-selection", "clipboard"], input=sys.argv[1].encode(),
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, close_fds=True, start_new_session=True)' "$1"
}

drop_files() {  # the list of paths on standard input
  mapfile -t paths
  "$work/drag_source" "${paths[@]}" >"$work/drag.log" 2>&1 &
  local source=$! w=""
  for _ in $(seq 100); do w="$(xdotool search --name "drag source" 2>/dev/null | head -n 1 || true)"; [ -n "$w" ] && break; sleep 0.1; done
  xdotool windowmove --sync "$w" 1100 300
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$app")"
  local tx=$((X + DROP_AREA[0])) ty=$((Y + DROP_AREA[1]))
  xdotool mousemove --sync 1180 360
  xdotool mousedown 1
  for step in $(seq 1 10); do
    xdotool mousemove --sync $((1180 + (tx - 1180) * step / 10)) $((360 + (ty - 360) * step / 10))
    sleep 0.1
  done
  sleep 0.5
  xdotool mousemove $((tx + 3)) $((ty + 3))
  sleep 0.5
  xdotool mouseup 1
  for _ in $(seq 100); do kill -0 "$source" 2>/dev/null || break; sleep 0.1; done
  kill "$source" 2>/dev/null || true
}

dialog_files() {  # the list of paths on standard input, all in one folder
  mapfile -t paths
  local folder names="" dialog
  folder="$(dirname "${paths[0]}")"
  for path in "${paths[@]}"; do names+="\"$(basename "$path")\" "; done
  click_in_app "${ADD_FILES[@]}"
  window_shown "압축할 파일 선택" 30
  dialog="$(xdotool search --name "압축할 파일 선택" | head -n 1 || true)"
  sleep 1
  # The folder first, then the names, pasted: the dialog's name box takes quoted names.
  to_clipboard "$(win "$folder")"
  xdotool key --window "$dialog" ctrl+a ctrl+v Return
  sleep 1.5
  to_clipboard "$names"
  xdotool key --window "$dialog" ctrl+a ctrl+v
  sleep 1
  xdotool key --window "$dialog" Return
  for _ in $(seq 100); do xdotool search --name "압축할 파일 선택" >/dev/null 2>&1 || break; sleep 0.1; done
}

downloads="$(wine cmd /c 'echo %USERPROFILE%' 2>/dev/null | tr -d '\r')"
downloads="$(winepath -u "$downloads" 2>/dev/null)/Downloads"
mkdir -p "$downloads"

# Packs the list through the save dialog, choosing the filter in row ROW (0: ZIP ... 3: TAR.GZ),
# and prints the number of entries of the archive made, or nothing.
compress_as() {  # compress_as ROW NAME
  local row=$1 name=$2 dialog
  rm -f "$downloads"/MorvaneArchive*
  click_in_app "${COMPRESS[@]}"
  window_shown "압축 파일 저장" 30 || { echo "row $row: the save dialog did not come up" >&2; return 0; }
  dialog="$(xdotool search --name "압축 파일 저장" | head -n 1 || true)"
  sleep 1
  if [ "$row" -gt 0 ]; then
    # From the name box to the type list, and down to the row: the dialog renames as it goes.
    xdotool key --window "$dialog" Tab
    for _ in $(seq "$row"); do xdotool key --window "$dialog" Down; sleep 0.3; done
    xdotool key --window "$dialog" shift+Tab
  fi
  sleep 0.5
  xdotool key --window "$dialog" Return
  if ! window_shown "압축 완료" 120; then
    echo "row $row: no end of the job within 120 s; windows: $(xdotool search --name . getwindowname %@ 2>/dev/null | sort -u | tr '\n' '|')" >&2
    import -window root "$out/items-failed-row-$row.png"
    return 0
  fi
  # The box answered where it is, and gone before the next job: a key sent while another
  # window had the focus left it up, and the next click on the window went nowhere.
  xdotool search --name "압축 완료" windowactivate --sync >/dev/null 2>&1 || true
  xdotool key Return
  for _ in $(seq 100); do xdotool search --name "압축 완료" >/dev/null 2>&1 || break; sleep 0.1; done
  sleep 0.5
  ls "$downloads" | grep '^MorvaneArchive' | head -n 1 >"$work/made"
  if [ "$(cat "$work/made")" != "$name" ]; then
    echo "the save dialog's type in row $row made \"$(cat "$work/made")\", not \"$name\"" >&2
    return 0
  fi
  python3 - "$downloads/$name" <<'PY'
import sys, tarfile, zipfile
path = sys.argv[1]
names = zipfile.ZipFile(path).namelist() if zipfile.is_zipfile(path) else tarfile.open(path).getnames()
print(len(names))
print(path, "holds", len(names), "entries", file=sys.stderr)
PY
}

for how in drop dialog; do
  for count in 2 10 1000; do
    make_items "$count" "$work/$how-$count" "$how" >"$work/paths"
    start_app
    if [ "$how" = drop ]; then drop_files <"$work/paths"; else dialog_files <"$work/paths"; fi
    sleep 2
    check "$count files by $how: the program is still running" app_running
    import -window root "$out/items-$how-$count.png"
    expected=$count
    if [ "$count" -eq 2 ] && [ "$how" = drop ]; then expected=3; fi  # the folder holds one file
    if [ "$count" -ne 10 ]; then
      check "$count files by $how: packed as ZIP with every entry" \
        test "$(compress_as 0 MorvaneArchive.zip)" = "$expected"
    elif [ "$how" = dialog ]; then
      check "$count files by $how: TAR.GZ chosen in the save dialog gives MorvaneArchive.tar.gz with every entry" \
        test "$(compress_as 3 MorvaneArchive.tar.gz)" = "$expected"
    else
      # Every type of the save dialog in turn, each chosen down the list from ZIP: the name
      # takes each type's whole extension, and the archive every entry.
      row=0
      for extension in zip tar tgz tar.gz tbz2 tar.bz2; do
        check "$count files by $how: type $extension in the save dialog gives MorvaneArchive.$extension with every entry" \
          test "$(compress_as "$row" "MorvaneArchive.$extension")" = "$expected"
        row=$((row + 1))
      done
    fi
    wineserver -k >/dev/null 2>&1 || true
    sleep 1
  done
done
echo "Window item checks: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
