#!/usr/bin/env bash
# first-frame.sh [RUNS] — start-up to the first painted frame of the viewer's
# window beside the time xmessage takes to map its window, both on one Xvfb
# server in the same run. Each program starts with an empty home; xmessage's
# map and the viewer's map are seen by the same xdotool polling loop, and the
# viewer reports its first presented frame itself (QUILLORA_REPORT_FIRST_FRAME).
# Headless, the time to the first line of a `shot` script of `wait` and
# `dump` (the first frame's state) beside `quillora-tool info` from exec to
# exit on the sample guide. Prints every run, then medians and ranges in ms.
# BASELINE=path/to/quillora also times another build's viewer in each run
# (its map only when it cannot report its first frame).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-9}"
viewer="$root/build/bin/quillora"
tool="$root/build/bin/quillora-tool"
guide="$root/build/share/quillora/Kestrelon/HL_Harbourton.PDB"
for need in xvfb-run xmessage xdotool; do
    command -v "$need" >/dev/null || { echo "first-frame.sh: needs $need (apt-get install xvfb x11-apps xdotool)" >&2; exit 2; }
done
[ -x "$viewer" ] || { echo "first-frame.sh: build first (scripts/build.sh)" >&2; exit 2; }

if [ -z "${FIRST_FRAME_INNER:-}" ]; then
    exec env FIRST_FRAME_INNER=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$runs"
fi

now() { date +%s.%N; }
ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) * 1000 }'; }
# Polls until a window of the class is mapped; fails when process $2 ended first.
until_visible() {
    until xdotool search --onlyvisible --classname "$1" >/dev/null 2>&1; do
        kill -0 "$2" 2>/dev/null || { echo "first-frame.sh: $1 ended before its window showed" >&2; return 1; }
    done
}
until_frame() {
    until grep -q 'first frame' "$1" 2>/dev/null; do
        kill -0 "$2" 2>/dev/null || { echo "first-frame.sh: the viewer ended before its first frame" >&2; cat "$1" >&2; return 1; }
        sleep 0.001
    done
}
stats() { sort -n | awk '{ v[NR] = $1 } END { printf "median %.1f (%.1f-%.1f)", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR] }'; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# One untimed start of each, so that both find their files in the page cache.
for warm in 1; do
    HOME="$scratch/warm" timeout 5 xmessage -name warm warm >/dev/null 2>&1 & w=$!
    until_visible '^warm$' "$w"; kill "$w"; wait "$w" 2>/dev/null || true
    mkdir -p "$scratch/warmq"
    HOME="$scratch/warmq" XDG_CONFIG_HOME="$scratch/warmq/c" XDG_RUNTIME_DIR="$scratch/warmq" \
        QUILLORA_REPORT_FIRST_FRAME=1 "$viewer" 2>"$scratch/warmq.err" & w=$!
    until_frame "$scratch/warmq.err" "$w"
    kill "$w"; wait "$w" 2>/dev/null || true
done

printf '%-4s %12s %14s %16s\n' run xmessage-map viewer-map viewer-frame
baseline="${BASELINE:-}"
for i in $(seq "$runs"); do
    if [ -n "$baseline" ]; then
        home="$scratch/b$i"; mkdir -p "$home/c"
        t0="$(now)"
        HOME="$home" XDG_CONFIG_HOME="$home/c" XDG_RUNTIME_DIR="$home" "$baseline" 2>/dev/null & pid=$!
        until_visible '^quillora$' "$pid"
        echo "$(ms "$t0" "$(now)")" >>"$scratch/bmap"
        kill "$pid"; wait "$pid" 2>/dev/null || true
    fi
    home="$scratch/x$i"; mkdir -p "$home"
    t0="$(now)"
    HOME="$home" xmessage -name "xm$i" "run $i" >/dev/null 2>&1 & pid=$!
    until_visible "^xm$i\$" "$pid"
    xm="$(ms "$t0" "$(now)")"
    kill "$pid"; wait "$pid" 2>/dev/null || true

    home="$scratch/q$i"; mkdir -p "$home/c"
    err="$scratch/q$i.err"
    t0="$(now)"
    HOME="$home" XDG_CONFIG_HOME="$home/c" XDG_RUNTIME_DIR="$home" QUILLORA_REPORT_FIRST_FRAME=1 \
        "$viewer" 2>"$err" & pid=$!
    until_visible '^quillora$' "$pid"
    qmap="$(ms "$t0" "$(now)")"
    until_frame "$err" "$pid"
    qframe="$(ms "$t0" "$(awk '/first frame/ { print $NF; exit }' "$err")")"
    kill "$pid"; wait "$pid" 2>/dev/null || true
    printf '%-4s %12s %14s %16s\n' "$i" "$xm" "$qmap" "$qframe"
    echo "$xm" >>"$scratch/xm"; echo "$qmap" >>"$scratch/qmap"; echo "$qframe" >>"$scratch/qframe"
done
echo "xmessage mapped:      $(stats <"$scratch/xm") ms"
echo "viewer mapped:        $(stats <"$scratch/qmap") ms"
echo "viewer first frame:   $(stats <"$scratch/qframe") ms"
[ -z "$baseline" ] || echo "baseline mapped:      $(stats <"$scratch/bmap") ms"
xm_med="$(stats <"$scratch/xm" | awk '{ print $2 }')"
fr_med="$(stats <"$scratch/qframe" | awk '{ print $2 }')"
awk -v a="$fr_med" -v b="$xm_med" 'BEGIN { printf "first frame / xmessage map: %.2fx\n", a / b }'

printf 'wait\ndump\n' >"$scratch/script"
printf '\n%-4s %16s %10s\n' run headless-frame info
for i in $(seq "$runs"); do
    home="$scratch/h$i"; mkdir -p "$home/c"
    t0="$(now)"
    {
        read -r _
        t1="$(now)"
        cat >/dev/null
    } < <(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/c" XDG_RUNTIME_DIR="$home" \
        "$tool" shot --script "$scratch/script")
    hl="$(ms "$t0" "$t1")"
    t0="$(now)"
    "$tool" info "$guide" >/dev/null
    info="$(ms "$t0" "$(now)")"
    printf '%-4s %16s %10s\n' "$i" "$hl" "$info"
    echo "$hl" >>"$scratch/hl"; echo "$info" >>"$scratch/info"
done
echo "headless first frame: $(stats <"$scratch/hl") ms"
echo "tool info:            $(stats <"$scratch/info") ms"
