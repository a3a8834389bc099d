#!/usr/bin/env bash
# What a desktop reads after `cmake --install`: the program runs from the
# prefix, the .desktop entry and the AppStream file pass their validators,
# every icon size is there at its size, and with the prefix's MIME database a
# score file is known as MusicXML and opens in the program.
# Usage: install_test.sh BUILD-DIR APP-ID VERSION TEST-DATA-DIR
set -euo pipefail
build=$1 id=$2 version=$3 data=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
share=$prefix/share
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_eq() { # what got want
    if [ "$2" != "$3" ]; then fail "$1: got '$2', want '$3'"; else echo "ok: $1 = $3"; fi
}

cmake --install "$build" --prefix "$prefix" >/dev/null

# The program itself, from where it was installed.
expect_eq "installed program's --version" "$("$prefix/bin/choir-trainer" --version)" "choir-trainer $version"

# The menu entry.
desktop=$share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
expect_eq "Exec" "$(sed -n 's/^Exec=//p' "$desktop")" "choir-trainer %f"
expect_eq "Icon" "$(sed -n 's/^Icon=//p' "$desktop")" "$id"
expect_eq "Categories" "$(sed -n 's/^Categories=//p' "$desktop")" "Education;Music;"

# The software centre's description; its newest release is this version.
metainfo=$share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $metainfo"
expect_eq "newest release in the metainfo" \
    "$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | cut -d'"' -f2)" "$version"

# Every hicolor size, each picture exactly that size.
for size in 16 22 24 32 48 64 128 256 512; do
    icon=$share/icons/hicolor/${size}x${size}/apps/$id.png
    if [ ! -f "$icon" ]; then
        fail "missing $icon"
        continue
    fi
    expect_eq "icon ${size}" "$(file -b "$icon" | grep -o '[0-9]* x [0-9]*')" "$size x $size"
done

# MIME types and the default application, read only from the prefix and a
# fresh home (no desktop named, so xdg-mime asks shared-mime-info through
# the `mimetype` tool).
XDG_DATA_DIRS=$share:/usr/share update-mime-database "$share/mime"
update-desktop-database "$share/applications"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION GNOME_DESKTOP_SESSION_ID \
      XDG_CONFIG_DIRS XDG_CONFIG_HOME XDG_DATA_HOME
mkdir -p "$tmp/home" "$tmp/files"
export HOME=$tmp/home
cp "$data/files/ave.mxl" "$tmp/files/Ave.mxl"
cp "$data/files/ave.musicxml" "$tmp/files/Ave.musicxml"
cp "$data/reading/satb_piano.xml" "$tmp/files/Gammel sang.xml"
cp "$data/reading/timewise.xml" "$tmp/files/timewise.xml"

filetype() { XDG_DATA_DIRS=$1 xdg-mime query filetype "$2"; }
# Without our prefix nothing knows MusicXML, so the answers below come from our file.
before=$(filetype /usr/share "$tmp/files/Ave.mxl")
[ "$before" != "application/vnd.recordare.musicxml" ] || fail "the system knew .mxl already; the check proves nothing"
dirs=$share:/usr/share
expect_eq "type of a .mxl" "$(filetype "$dirs" "$tmp/files/Ave.mxl")" "application/vnd.recordare.musicxml"
expect_eq "type of a .musicxml" "$(filetype "$dirs" "$tmp/files/Ave.musicxml")" "application/vnd.recordare.musicxml+xml"
expect_eq "type of a partwise .xml" "$(filetype "$dirs" "$tmp/files/Gammel sang.xml")" "application/vnd.recordare.musicxml+xml"
expect_eq "type of a timewise .xml (the program cannot read it)" \
    "$(filetype "$dirs" "$tmp/files/timewise.xml")" "application/xml"
for type in application/vnd.recordare.musicxml application/vnd.recordare.musicxml+xml; do
    expect_eq "program for $type" "$(XDG_DATA_DIRS=$dirs xdg-mime query default "$type")" "$id.desktop"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
