#!/usr/bin/env bash
# Checks of a Linux installation, run by CTest against one install into a scratch prefix:
#   check_install.sh install|layout|validate|xdg-mime|start|window-class|deb|cleanup BUILD_DIR PREFIX APP_ID SOURCE_DIR
# "install" sets the prefix up and "cleanup" removes it (CTest fixtures order them); the other
# checks only read it, so they may run side by side.
set -euo pipefail

check="$1" build="$2" prefix="$3" id="$4" source_dir="$5"
share="$prefix/share"
desktop="$share/applications/$id.desktop"
metainfo="$share/metainfo/$id.metainfo.xml"

# The archive types a file manager should offer MorvaneZIP for, as shared-mime-info names
# them (bzip2 tar under both its old and its new name).
archive_types=(
  application/zip application/x-java-archive application/java-archive application/x-tar
  application/x-compressed-tar application/x-bzip-compressed-tar application/x-bzip2-compressed-tar
  application/x-xz-compressed-tar
)
icon_sizes=(16 24 32 48 64 128 256)

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Width and height of a PNG, from its IHDR chunk.
png_size() {
  local bytes
  read -r -a bytes <<<"$(od -An -tu1 -j16 -N8 "$1")"
  echo "$(((bytes[2] << 8) | bytes[3]))x$(((bytes[6] << 8) | bytes[7]))"
}

# The value of KEY in the [Desktop Entry] group.
desktop_value() {
  sed -n "/^\[Desktop Entry\]/,/^\[/{s/^$1=//p}" "$desktop"
}

sorted_lines() {
  printf '%s\n' "$@" | sed '/^$/d' | sort
}

check_layout() {
  local file
  for file in bin/morvanezip bin/mzip; do
    [ -x "$prefix/$file" ] || fail "$file is not an installed executable"
  done
  for file in share/morvanezip/assets/app_icon.png share/morvanezip/assets/logo_mark.png \
    "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
    share/man/man1/mzip.1.gz share/man/man1/morvanezip.1.gz \
    share/doc/morvanezip/copyright share/doc/morvanezip/changelog.gz; do
    [ -s "$prefix/$file" ] || fail "$file is missing or empty"
  done
  local size icon
  for size in "${icon_sizes[@]}"; do
    icon="$share/icons/hicolor/${size}x${size}/apps/$id.png"
    if [ ! -f "$icon" ]; then
      fail "no ${size}x${size} theme icon"
    elif [ "$(png_size "$icon")" != "${size}x${size}" ]; then
      fail "the ${size}x${size} theme icon is $(png_size "$icon")"
    fi
  done

  # Generated texts: every @VARIABLE@ replaced, the version the binaries report.
  local version
  version="$("$prefix/bin/mzip" --version)" || fail "mzip --version exits with $?"
  version="${version#mzip }"
  [ -n "$version" ] || fail "mzip --version prints no version"
  local text
  for text in "$desktop" "$metainfo" "$share/man/man1/mzip.1.gz" "$share/man/man1/morvanezip.1.gz" \
    "$share/doc/morvanezip/copyright"; do
    ! zgrep -n '@[A-Za-z_]*@' "$text" || fail "$(basename "$text") keeps an unreplaced variable"
  done
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo release is not $version"
  zgrep -q "^\.TH MZIP 1 .*MorvaneZIP $version" "$share/man/man1/mzip.1.gz" || fail "mzip.1 does not name $version"
  # The changelog's first entry is this release.
  [ "$(zcat "$share/doc/morvanezip/changelog.gz" | head -n 1)" = "morvanezip ($version) unstable; urgency=medium" ] ||
    fail "the changelog's first entry is not $version"
  "$prefix/bin/mzip" --help | grep -q '^usage: mzip create' || fail "mzip --help prints no usage"

  # The desktop entry starts the installed program with the file and names an installed icon.
  local exec
  exec="$(desktop_value Exec)"
  [ -x "$prefix/bin/${exec%% *}" ] && [ "${exec#* }" = "%f" ] || fail "Exec is '$exec'"
  [ "$(desktop_value Icon)" = "$id" ] || fail "Icon is '$(desktop_value Icon)', the theme icons are named $id"
  [ "$(desktop_value 'Name\[ko\]')" = MorvaneZIP ] || fail "no Korean name"
  [ -n "$(desktop_value 'GenericName\[ko\]')" ] && [ -n "$(desktop_value 'Comment\[ko\]')" ] ||
    fail "no Korean generic name or comment"

  # Desktop entry and metainfo declare the same archive types, all of them.
  local declared provided expected
  declared="$(sorted_lines $(desktop_value MimeType | tr ';' ' '))"
  provided="$(sorted_lines $(sed -n 's:.*<mediatype>\(.*\)</mediatype>.*:\1:p' "$metainfo"))"
  expected="$(sorted_lines "${archive_types[@]}")"
  [ "$declared" = "$expected" ] || fail "the desktop entry declares: $(echo $declared)"
  [ "$provided" = "$expected" ] || fail "the metainfo provides for: $(echo $provided)"
  grep -q "<id>$id</id>" "$metainfo" || fail "the metainfo id is not $id"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $id.desktop"
}

check_validate() {
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $id.desktop"
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $id.metainfo.xml"
}

# Runs xdg-mime with nothing of this machine's desktop or of the real home: only the installed
# prefix, its programs first on the PATH (a chosen default counts only if its Exec is found).
xdg_mime() {
  env -i PATH="$prefix/bin:$PATH" HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
    XDG_DATA_DIRS="$share" xdg-mime "$@"
}

check_xdg_mime() {
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' EXIT
  mkdir -p "$scratch/home" "$scratch/data/applications" "$scratch/config"

  # Nothing chosen yet: the types the entry declares alone make it the handler, as they put
  # it in a file manager's "Open With" list.
  local type handler
  for type in "${archive_types[@]}"; do
    handler="$(xdg_mime query default "$type")"
    [ "$handler" = "$id.desktop" ] || fail "$type is handled by '$handler'"
  done

  # Another archiver in the user's folder comes first, until the user chooses MorvaneZIP.
  printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=Other' 'Exec=true %f' \
    'MimeType=application/zip;' >"$scratch/data/applications/other-archiver.desktop"
  [ "$(xdg_mime query default application/zip)" = other-archiver.desktop ] ||
    fail "the competing archiver is not found first"
  xdg_mime default "$id.desktop" application/zip || fail "xdg-mime default exits with $?"
  handler="$(xdg_mime query default application/zip)"
  [ "$handler" = "$id.desktop" ] || fail "after xdg-mime default, application/zip is handled by '$handler'"
  grep -q "application/zip=$id.desktop" "$scratch/config/mimeapps.list" ||
    fail "the choice was not written to the scratch XDG_CONFIG_HOME"
}

check_start() {
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' EXIT
  mkdir -p "$scratch/home" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  # Traced, to see which assets it reads: a build also knows the source tree's assets/ and
  # would fall back to them silently. Still running when timeout ends it (status 124) means
  # it started and waits for the user.
  local status=0
  env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/runtime" \
    QT_QPA_PLATFORM=offscreen \
    strace -f -qq -e trace=open,openat -o "$scratch/trace" timeout 10 "$prefix/bin/morvanezip" \
    >"$scratch/output" 2>&1 || status=$?
  if [ "$status" -ne 124 ]; then
    fail "morvanezip ended by itself with status $status:"
    cat "$scratch/output" >&2
  fi

  local asset
  for asset in app_icon.png logo_mark.png; do
    grep -q "\"$share/morvanezip/assets/$asset\", O_RDONLY" "$scratch/trace" ||
      fail "the installed $asset was not read"
  done
  ! grep "\"$source_dir/assets/" "$scratch/trace" || fail "the source tree's assets were read"
}

# On X11 a dock matches a window to its desktop entry by StartupWMClass; Qt takes the class
# from the application name the start-up sets, so only a real X server shows what it is.
check_window_class() {
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' EXIT
  mkdir -p "$scratch/home" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  local tree
  tree="$(env -u QT_QPA_PLATFORM HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" xvfb-run -a bash -c '
    "$1" 2>/dev/null &
    app=$!
    for _ in $(seq 120); do
      tree="$(xwininfo -root -tree)"
      grep -q "(\"" <<<"$tree" && break
      sleep 0.5
    done
    kill "$app"
    wait "$app" 2>/dev/null
    printf "%s\n" "$tree"' _ "$prefix/bin/morvanezip")"
  # xwininfo shows a window's WM_CLASS as ("instance" "class").
  local class
  class="$(sed -n 's/.*: ("[^"]*" "\([^"]*\)").*/\1/p' <<<"$tree" | head -n 1)"
  [ -n "$class" ] || fail "no window of morvanezip appeared on the X server"
  [ "$class" = "$(desktop_value StartupWMClass)" ] ||
    fail "the window's class is '$class', the desktop entry says '$(desktop_value StartupWMClass)'"
}

# The Debian package of this build, as a distribution's checker judges it: lintian reports no
# error and no warning (informational tags are not counted; a justified exception would be a
# lintian override shipped in the package).
check_deb() {
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' EXIT
  (cd "$build" && cpack -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) || {
    cat "$scratch/cpack.log" >&2
    fail "cpack could not build the package"
    return
  }
  local package
  package="$(ls "$scratch"/morvanezip_*.deb)"
  # Installed under /usr, as the package's own prefix says.
  dpkg-deb --contents "$package" >"$scratch/contents"
  grep -q ' \./usr/bin/morvanezip$' "$scratch/contents" || fail "the package has no /usr/bin/morvanezip"
  local status=0
  lintian --pedantic --display-info --fail-on error,warning "$package" >"$scratch/lintian.log" 2>&1 || status=$?
  cat "$scratch/lintian.log"
  case "$status" in
    0) ;;
    2) fail "lintian reports errors or warnings" ;;
    *) fail "lintian could not check the package (status $status)" ;;
  esac
}

case "$check" in
  install)
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    ;;
  layout) check_layout ;;
  validate) check_validate ;;
  xdg-mime) check_xdg_mime ;;
  start) check_start ;;
  window-class) check_window_class ;;
  deb) check_deb ;;
  cleanup) rm -rf "$prefix" ;;
  *)
    echo "unknown check: $check" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ]
