#!/usr/bin/env bash
# InstallTest.sh BUILD_DIR [FONTCONFIG_FILE...] — installs the build into a
# throw-away prefix and checks every file an install must hold: the
# programs (which run from there), the sample guide, the fontconfig files,
# the desktop entry, the icons, the MIME package, the AppStream metainfo and
# the manual pages, each validated by the desktop's own tools.
set -euo pipefail
build="$1"
shift
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/usr" >/dev/null
p="$tmp/usr"
id=example.harborlane.Quillora
files=(
    bin/quillora bin/quillora-tool lib/quillora/quillora-sdl.so
    share/quillora/Kestrelon/HL_Harbourton.PDB
    "share/applications/$id.desktop"
    share/icons/hicolor/48x48/apps/quillora.png share/icons/hicolor/64x64/apps/quillora.png
    share/icons/hicolor/128x128/apps/quillora.png share/icons/hicolor/256x256/apps/quillora.png
    share/icons/hicolor/scalable/apps/quillora.svg
    share/mime/packages/quillora.xml
    "share/metainfo/$id.metainfo.xml"
    share/man/man1/quillora.1.gz share/man/man1/quillora-tool.1.gz
    share/doc/quillora/copyright share/doc/quillora/changelog.gz
)
for conf in "$@"; do files+=("share/quillora/fonts/$(basename "$conf")"); done
for f in "${files[@]}"; do
    [ -f "$p/$f" ] || fail "$f is not installed"
done
for f in bin/quillora bin/quillora-tool; do [ -x "$p/$f" ] || fail "$f cannot be run"; done

# Icons: square PNGs of their folder's size, with alpha; the SVG is well formed.
for size in 48 64 128 256; do
    file -b "$p/share/icons/hicolor/${size}x${size}/apps/quillora.png" |
        grep -q "PNG image data, $size x $size, 8-bit/color RGBA" || fail "icon $size is not $size x $size RGBA"
done
xmllint --noout "$p/share/icons/hicolor/scalable/apps/quillora.svg" || fail "the SVG icon is not well formed"

# The desktop entry and the metainfo, as the desktop's tools read them.
desktop="$p/share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Exec=quillora %f' "$desktop" || fail "Exec is not 'quillora %f'"
grep -qx 'MimeType=application/x-quillora-database;' "$desktop" || fail "no MIME type in the entry"
grep -qx 'Icon=quillora' "$desktop" || fail "no icon in the entry"
appstreamcli validate --no-net "$p/share/metainfo/$id.metainfo.xml" >/dev/null || fail "appstreamcli validate"

# The MIME package, beside the desktop's own database: a subtype of the Palm
# database type, named HL_*.PDB (longer than the Palm types' *.pdb at the same
# weight, so it wins where the longest glob does), and known by its header's
# type and creator whatever the file is called. GLib looks past *.pdb to no
# longer glob, so a name is not tried through it.
mime="$tmp/data/mime"
mkdir -p "$mime/packages"
cp /usr/share/mime/packages/freedesktop.org.xml "$p/share/mime/packages/quillora.xml" "$mime/packages/"
update-mime-database "$mime" || fail "update-mime-database"
grep -qx '50:application/x-quillora-database:hl_\*.pdb' "$mime/globs2" || fail "no HL_*.PDB glob"
grep -qx 'application/x-quillora-database application/vnd.palm' "$mime/subclasses" || fail "not a Palm database"
cp "$p/share/quillora/Kestrelon/HL_Harbourton.PDB" "$tmp/guide.bin"
head -c 200 /dev/zero >"$tmp/other.bin"
for f in guide.bin:application/x-quillora-database other.bin:application/octet-stream; do
    type="$(XDG_DATA_HOME="$tmp/data" XDG_DATA_DIRS="$tmp/none" gio info -a standard::content-type "$tmp/${f%%:*}" |
        sed -n 's/^ *standard::content-type: //p')"
    [ "$type" = "${f#*:}" ] || fail "${f%%:*} is $type"
done

# Manual pages without warnings.
for page in quillora quillora-tool; do
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$p/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "man $page: $warnings"
done

# The installed programs run and find their own files.
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_DATA_HOME="$tmp/home/data"
export QUILLORA_MEDIA_DIRS="$tmp/none" XDG_DATA_DIRS="$p/share"
version="$("$p/bin/quillora" --version)"
[[ "$version" =~ ^quillora\ [0-9]+(\.[0-9]+)+$ ]] || fail "quillora --version said '$version'"
"$p/bin/quillora-tool" info "$p/share/quillora/Kestrelon/HL_Harbourton.PDB" | grep -qx 'name: HL_Harbourton' ||
    fail "the installed tool does not read the installed guide"
listed="$("$p/bin/quillora-tool" catalogue | grep -c 'HL_Harbourton.PDB' || true)"
[ "$listed" = 1 ] || fail "the installed sample is listed $listed times"
echo "install tree OK: ${#files[@]} files"
