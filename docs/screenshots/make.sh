#!/usr/bin/env bash
# Writes the program's screenshots in this folder at 96 and 192 dpi, through
# the headless display and the tests' fontconfig (the program's stand-in
# faces on a fixed set of Debian's fonts, so they match on every machine):
# from the sample guide Home, the database menu, the record list with an
# open chooser, the Index, Options, About, its legal form, the delete
# confirmation (answered Cancel), the long entry at its top and scrolled, a
# focused link and two nested cross-reference pop-ups; from the polyglot
# guide (long titles, five scripts) Home, the record list and an entry in
# Chinese and Japanese; every control kind of the gallery; and Home and the
# record list after the window was resized to two other sizes (wide and
# tall), every screen laid out again. Run after a build:
#   docs/screenshots/make.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
build="${1:-$root/build}"
tool="$build/bin/quillora-tool"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
export QUILLORA_MEDIA_DIRS="$home/media" QUILLORA_DISPLAY=headless
export FONTCONFIG_FILE="$root/tests/support/fonts/fonts.conf" FONTCONFIG_PATH="$root/tests/support/fonts"
mkdir -p "$home/polyglot/Kestrelon"
"$build/bin/quillora-make" polyglot "$home/polyglot/Kestrelon/HL_Polyglot.PDB"
"$tool" gallery --out "$here" >/dev/null
for dpi in 96 192; do
    if [ "$dpi" = 96 ]; then export QUILLORA_SCREEN=240x320@96; else export QUILLORA_SCREEN=480x640@192; fi
    "$tool" shot --script - <<SCRIPT >/dev/null
wait
key Enter
wait
shot $here/program-home-$dpi.png
tapid 32771
wait
shot $here/program-dbmenu-$dpi.png
key Escape
wait
choose Sights
wait
shot $here/program-list-$dpi.png
key Escape
wait
key Escape
wait
tapid 32787
wait
choose Index
wait
shot $here/program-index-$dpi.png
key Escape
wait
tapid 32787
wait
tapid 32790
wait
shot $here/program-options-$dpi.png
tapid 2
wait
tapid 32787
wait
tapid 40012
wait
shot $here/program-about-$dpi.png
tapid 1035
wait
shot $here/program-legal-$dpi.png
tapid 1
wait
tapid 1
wait
tapid 32787
wait
tapid 32796
wait
shot $here/program-delete-$dpi.png
answer cancel
wait
SCRIPT
    # "Harbour History" holds one entry, which opens at once. The down key
    # focuses the visible links in turn and scrolls where none is left: a
    # first run counts the presses that focus the lookup of "Spring tide"
    # (its index found in the entry's links), the second takes the shots.
    open='wait\nkey Enter\nwait\nchoose Sights\nwait\nchoose Harbour History\nwait\n'
    guide="$build/share/quillora/Kestrelon/HL_Harbourton.PDB"
    story="$("$tool" tree "$guide" | sed -n 's/^ *\[\([0-9]*\)\] The Story of the Harbour .*/\1/p' | head -n 1)"
    tide="$("$tool" tree "$guide" | sed -n 's/^ *\[\([0-9]*\)\] Spring tide .*/\1/p' | head -n 1)"
    link="$("$tool" text "$guide" "$story" | sed -n "s/^link \([0-9]*\): lookup $tide\$/\1/p" | head -n 1)"
    presses="$({ printf "$open"; for _ in $(seq 1 80); do printf 'key down\nwait\ndump\n'; done; } |
        "$tool" shot --script - | python3 -c "
import json, sys
first = None  # every line is read: the tool must not meet a closed pipe
for n, line in enumerate(sys.stdin, 1):
    found = []
    def walk(w):
        if 'view' in w: found.append(w['view'].get('focus'))
        for c in w.get('children', []): walk(c)
    for w in json.loads(line).get('windows', []): walk(w)
    if first is None and $link in found:
        first = n
print(first)")"
    {
        printf "$open"
        printf 'shot %s\n' "$here/reading-top-$dpi.png"
        printf 'key down\nwait\nkey down\nwait\nshot %s\n' "$here/reading-scrolled-$dpi.png"
        for _ in $(seq 3 "$presses"); do printf 'key down\nwait\n'; done
        printf 'shot %s\n' "$here/reading-link-$dpi.png"
        printf 'key Enter\nwait\nkey down\nwait\nkey Enter\nwait\nshot %s\n' "$here/reading-popups-$dpi.png"
    } | "$tool" shot --script - >/dev/null
    QUILLORA_PROGRAM_FILES="$home/polyglot" "$tool" shot --script - <<SCRIPT >/dev/null
wait
shot $here/polyglot-home-$dpi.png
choose Cafés & Crêpes
wait
choose Pâtisseries of the old town, a very long subcategory title that runs on
wait
shot $here/polyglot-list-$dpi.png
SCRIPT
    entry="$("$tool" tree "$home/polyglot/Kestrelon/HL_Polyglot.PDB" | sed -n 's/^ *\[\([0-9]*\)\] 北京烤鸭店 .*/\1/p')"
    "$tool" render "$home/polyglot/Kestrelon/HL_Polyglot.PDB" "$entry" --dpi "$dpi" \
        --width $((238 * dpi / 96)) --out "$here/polyglot-entry-$dpi.png" >/dev/null
done
# The search: its input dialog, the results while the search runs (held at
# its fifth hit) and after it.
for dpi in 96 192; do
    if [ "$dpi" = 96 ]; then export QUILLORA_SCREEN=240x320@96; else export QUILLORA_SCREEN=480x640@192; fi
    "$tool" shot --script - <<SCRIPT >/dev/null
wait
key Enter
wait
tapid 32787
choose Search
type harbour
shot $here/program-search-input-$dpi.png
hold 5
tapid 1
wait held
shot $here/program-search-running-$dpi.png
release
wait
shot $here/program-search-done-$dpi.png
SCRIPT
done
export QUILLORA_SCREEN=240x320@96
for size in 480x320 360x560; do
    "$tool" shot --script - <<SCRIPT >/dev/null
wait
key Enter
wait
resize ${size%x*} ${size#*x}
wait
shot $here/program-home-$size.png
choose Sights
wait
shot $here/program-list-$size.png
key Escape
wait
key Escape
wait
tapid 32787
wait
choose Index
wait
shot $here/program-index-$size.png
SCRIPT
done
