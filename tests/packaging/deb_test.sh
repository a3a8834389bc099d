#!/usr/bin/env bash
# The Debian package, in two steps (two CTest tests sharing the package):
#   build   -- CPack makes it; its Depends name the package of every library
#              the program links, and it holds the program, menu entry,
#              description, MIME types and icons.
#   install -- only as root with CI=true (it changes the machine): dpkg -i,
#              the installed program reads a score, the score's type is known
#              system-wide, and the package is removed again.
# Usage: deb_test.sh build|install BUILD-DIR VERSION TEST-DATA-DIR
set -euo pipefail
step=$1 build=$2 version=$3 data=$4

out=$build/packaging-test
deb=$out/choir-trainer_${version}_$(dpkg --print-architecture).deb
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
}

if [ "$step" = build ]; then
    rm -rf "$out"
    mkdir -p "$out"
    (cd "$build" && cpack -G DEB -B "$out") >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
    [ -f "$deb" ] || { ls "$out"; echo "FAIL: no $deb" >&2; exit 1; }
    echo "built $deb ($(du -h "$deb" | cut -f1))"
    dpkg-deb --info "$deb"

    # Every library the packed program needs comes from a package in Depends.
    depends=$(dpkg-deb --field "$deb" Depends)
    # The package names alone, one a line ("libc6 (>= 2.35), a | b" gives libc6, a, b).
    depend_names=$(sed -E 's/\([^)]*\)//g' <<<"$depends" | tr ',|' '\n\n' | tr -d ' ')
    depends_on() { grep -Fqx "$1" <<<"$depend_names"; }
    dpkg-deb -x "$deb" "$out/root"
    program=$out/root/usr/bin/choir-trainer
    [ -x "$program" ] || fail "the package holds no /usr/bin/choir-trainer"
    needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    [ -n "$needed" ] || fail "readelf found no libraries the program needs"
    for lib in $needed; do
        # "libz.so.1 => /lib/.../libz.so.1 (0x...)", or for the loader "/lib64/ld-linux-x86-64.so.2 (0x...)".
        path=$(ldd "$program" | awk -v l="$lib" '$1 == l { print $3 } $1 ~ "/" l "$" { print $1 }' | head -n 1)
        owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null || true)
        owner=${owner%%:*}
        if [ -z "$owner" ]; then
            fail "$lib ($path) belongs to no Debian package"
        elif ! depends_on "$owner"; then
            fail "$lib comes from $owner, which Depends does not name: $depends"
        else
            echo "ok: $lib from $owner"
        fi
    done
    for pkg in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6sql6 libqt6sql6-sqlite libsdl2-2.0-0 libzip4 libsndfile1 libaubio5; do
        depends_on "$pkg" || fail "Depends lacks $pkg: $depends"
    done
    "$program" --version | grep -qx "choir-trainer $version" || fail "the packed program does not answer --version"

    # What the desktop needs is in the package, where Debian's triggers look.
    contents=$(dpkg-deb --contents "$deb" | awk '{ print $6 }')
    for f in ./usr/share/applications/org.example.choirtrainer.desktop \
             ./usr/share/metainfo/org.example.choirtrainer.metainfo.xml \
             ./usr/share/mime/packages/org.example.choirtrainer.xml \
             ./usr/share/doc/choir-trainer/Bravura-OFL.txt; do
        grep -qx "$f" <<<"$contents" || fail "the package lacks $f"
    done
    icons=$(grep -c '^./usr/share/icons/hicolor/[0-9]*x[0-9]*/apps/org.example.choirtrainer.png$' <<<"$contents" || true)
    [ "$icons" -eq 9 ] || fail "the package holds $icons icon sizes, not 9"
    finish
    exit 0
fi

[ "$step" = install ] || { echo "usage: deb_test.sh build|install BUILD-DIR VERSION TEST-DATA-DIR" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ] || [ "${CI:-}" != true ]; then
    echo "skipped: installing the package changes the machine, so it runs only as root with CI=true"
    exit 77
fi
if dpkg-query -W -f='${Status}' choir-trainer 2>/dev/null | grep -q "install ok installed"; then
    echo "skipped: a choir-trainer package is installed here already and is left alone"
    exit 77
fi
[ -f "$deb" ] || { echo "FAIL: no $deb (the build step did not run)" >&2; exit 1; }

trap 'dpkg --purge choir-trainer >/dev/null 2>&1 || true' EXIT
export HOME=$(mktemp -d)
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION XDG_DATA_DIRS XDG_DATA_HOME
dpkg -i "$deb"
[ "$(command -v choir-trainer)" = /usr/bin/choir-trainer ] || fail "choir-trainer is not /usr/bin/choir-trainer"
info=$(cd / && choir-trainer --info "$data/files/ave.mxl") || fail "choir-trainer --info failed: $info"
grep -q '"ok":true' <<<"$info" || fail "the installed program did not read the score: $info"
echo "$info"
# dpkg's trigger ran update-mime-database: the system knows the type now ...
type=$(xdg-mime query filetype "$data/files/ave.mxl")
[ "$type" = application/vnd.recordare.musicxml ] || fail "installed, a .mxl is $type"
dpkg --purge choir-trainer
trap - EXIT
[ ! -e /usr/bin/choir-trainer ] || fail "/usr/bin/choir-trainer is still there after removal"
# ... and forgets it again with the package.
type=$(xdg-mime query filetype "$data/files/ave.mxl")
[ "$type" != application/vnd.recordare.musicxml ] || fail "removed, a .mxl is still $type"
rm -rf "$HOME"
finish
