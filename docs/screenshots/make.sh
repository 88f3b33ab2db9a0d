#!/usr/bin/env bash
# Writes the program's screenshots in this folder from the sample guide, at
# 96 and 192 dpi, through the headless display: Home, the database menu, the
# record list with an open chooser, and the Index; then Home and the record
# list after the window was resized to two other sizes (wide and tall), every
# screen laid out again. Run after a build:
#   docs/screenshots/make.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
tool="$build/bin/quillora-tool"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
export QUILLORA_MEDIA_DIRS="$home/media" QUILLORA_DISPLAY=headless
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
