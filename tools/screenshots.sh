#!/usr/bin/env bash
# Takes the README's pictures: each program in a real xterm on a virtual X
# display (Xvfb), driven with xdotool, captured with ImageMagick's import.
#
#   tools/screenshots.sh [BUILD_DIR]     (default: build/release, built if needed)
#
# Writes docs/reelmatik-opening.png, docs/reelmatik-play.png and docs/cizim.png.
# Needs the Debian packages xvfb, xterm, xdotool, imagemagick and
# fonts-dejavu-core; as root it installs the missing ones.
set -euo pipefail

root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
cd "$root"
build=${1:-build/release}
out=docs
font="DejaVu Sans Mono"
size=12

# --- tools -------------------------------------------------------------------
need=()
for tool in Xvfb:xvfb xterm:xterm xdotool:xdotool import:imagemagick; do
    command -v "${tool%%:*}" >/dev/null || need+=("${tool#*:}")
done
fc-list 2>/dev/null | grep -q "$font" || need+=(fonts-dejavu-core)
if ((${#need[@]})); then
    if ((EUID != 0)); then
        echo "missing: apt-get install ${need[*]}" >&2
        exit 1
    fi
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

if [[ ! -x $build/reelmatik || ! -x $build/cizim ]]; then
    if [[ $build == build/release ]]; then
        cmake --preset release >/dev/null && cmake --build --preset release -j --target reelmatik cizim
    else
        echo "no reelmatik and cizim in $build" >&2
        exit 1
    fi
fi
mkdir -p "$out"

# --- the display -------------------------------------------------------------
work=$(mktemp -d)
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY
echo "Xvfb on $DISPLAY"

# Starts $1 in an xterm of $2 columns by $3 rows; leaves the window id in
# $window and the process in $term.
start() {
    local program=$1 cols=$2 rows=$3 title
    title="shot-$program-$RANDOM"
    COLORTERM=truecolor xterm -T "$title" -geometry "${cols}x${rows}+0+0" -b 0 -bw 0 +sb \
        -fa "$font" -fs "$size" -bg black -fg grey80 -tn xterm-256color \
        -xrm 'XTerm*directColor: true' -xrm 'XTerm*allowWindowOps: true' \
        -xrm 'XTerm*cursorBlink: false' -e "$program" &
    term=$!
    window=$(xdotool search --sync --name "$title" | head -n 1)
}

shoot() {
    import -window "$window" "png:$out/$1"
    echo "took $out/$1"
}

finish() {
    kill "$term" 2>/dev/null || true
    wait "$term" 2>/dev/null || true
}

# The cell (column, row), 1-based, as the pixel at its middle.
cell_w=0 cell_h=0
measure() {
    local cols=$1 rows=$2 w h
    eval "$(xdotool getwindowgeometry --shell "$window")"
    w=$WIDTH h=$HEIGHT
    cell_w=$((w / cols)) cell_h=$((h / rows))
}
to_cell() { xdotool mousemove --window "$window" $((($1 - 1) * cell_w + cell_w / 2)) $((($2 - 1) * cell_h + cell_h / 2)); }
click_cell() {
    to_cell "$1" "$2"
    xdotool mousedown 1
    sleep 0.15
    xdotool mouseup 1
    sleep 0.1
}
# A stroke from ($1,$2) to ($3,$4) with the left button held.
stroke() {
    local x0=$1 y0=$2 x1=$3 y1=$4 steps i
    steps=40
    to_cell "$x0" "$y0"
    xdotool mousedown 1
    for ((i = 0; i <= steps; i++)); do
        to_cell $((x0 + (x1 - x0) * i / steps)) $((y0 + (y1 - y0) * i / steps))
        sleep 0.02
    done
    sleep 0.1
    xdotool mouseup 1
    sleep 0.1
}

# --- reelmatik: the end of the opening, then a spin --------------------------
start "$root/$build/reelmatik" 80 25
sleep 6.2 # the opening's last picture stands from 5.7 s to 6.7 s
shoot reelmatik-opening.png
sleep 1.5
xdotool key --window "$window" Down
sleep 0.3
xdotool key --window "$window" Return
sleep 9 # three reels stop within 8 s
shoot reelmatik-play.png
finish

# --- cizim: a few strokes, the big brush, the open menu -----------------------
start "$root/$build/cizim" 80 50
sleep 1.5
measure 80 50
click_cell 3 13 # blue
stroke 16 12 60 12
click_cell 7 15 # red
stroke 16 16 60 30
click_cell 3 41 # big brush
click_cell 7 25 # yellow
stroke 25 38 70 38
click_cell 7 21 # light green
stroke 66 14 66 34
click_cell 9 41 # small brush
click_cell 3 27 # black
stroke 20 44 75 44
click_cell 3 1 # the pop-up menu
sleep 1.2
to_cell 40 49
sleep 0.3
shoot cizim.png
finish
