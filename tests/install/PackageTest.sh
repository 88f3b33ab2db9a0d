#!/usr/bin/env bash
# PackageTest.sh BUILD_DIR — makes the Debian package with CPack into a
# throw-away folder, checks its dependencies and its lint, unpacks it there
# (nothing is installed on the machine) and runs the unpacked programs on
# the unpacked sample guide.
set -euo pipefail
build="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >/dev/null || fail "cpack -G DEB"
deb="$(ls "$tmp"/pkg/quillora_*.deb)"
depends="$(dpkg-deb -f "$deb" Depends)"
for need in libc6 libsdl2-2.0-0 libfreetype6 libfontconfig1 libpng16-16 libjpeg62-turbo xdg-utils; do
    [[ ", $depends," == *", $need "* || ", $depends," == *", $need,"* ]] || fail "Depends lacks $need: $depends"
done

lintian --fail-on error --tag-display-limit 0 "$deb" 2> >(grep -v 'root privileges' >&2) ||
    fail "lintian reports errors"

dpkg-deb -x "$deb" "$tmp/root"
usr="$tmp/root/usr"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" XDG_DATA_HOME="$tmp/home/data"
export QUILLORA_MEDIA_DIRS="$tmp/none" XDG_DATA_DIRS="$tmp/none"
"$usr/bin/quillora" --version | grep -Eqx 'quillora [0-9.]+' || fail "the unpacked quillora --version"
info="$("$usr/bin/quillora-tool" info "$usr/share/quillora/Kestrelon/HL_Harbourton.PDB")" ||
    fail "the unpacked quillora-tool info"
grep -qx 'name: HL_Harbourton' <<<"$info" || fail "unexpected info: $info"
"$usr/bin/quillora-tool" catalogue | grep -q "$usr/share/quillora/Kestrelon/HL_Harbourton.PDB" ||
    fail "the unpacked viewer does not find its sample"
echo "package OK: $(basename "$deb")"
