#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Takes the README's pictures: each program in a real xterm on a virtual X
# display (Xvfb), driven with xdotool, captured with ImageMagick's import.
#
#   tools/screenshots.sh [BUILD_DIR]     (default: build/release, built if needed)
#
# Writes docs/reelmatik-opening.png, docs/reelmatik-play.png, docs/cizim.png
# and docs/cizim-menu.png. Needs the Debian packages xvfb, xterm, xdotool,
# imagemagick and xfonts-base; as root it installs the missing ones.
set -euo pipefail

root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
cd "$root"
build=${1:-build/release}
out=docs
# The X bitmap font of 10x20 cells: its full blocks fill the cell, so painted
# areas show no seams, and it has the faces and suits of the PC glyph set.
font=-misc-fixed-medium-r-normal--20-200-75-75-c-100-iso10646-1

# --- tools -------------------------------------------------------------------
need=()
for tool in Xvfb:xvfb xterm:xterm xdotool:xdotool import:imagemagick; do
    command -v "${tool%%:*}" >/dev/null || need+=("${tool#*:}")
done
[[ -e /usr/share/fonts/X11/misc/10x20.pcf.gz ]] || need+=(xfonts-base)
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
build=$(cd "$build" && pwd)

# --- the display -------------------------------------------------------------
# shellcheck source=tools/virtual-display.sh
source "$root/tools/virtual-display.sh"
echo "Xvfb on $DISPLAY"

# Starts $1 in an xterm of $2 columns by $3 rows; leaves the window id in
# $window and the process in $term.
start() {
    local program=$1 cols=$2 rows=$3 title
    title="shot-$program-$RANDOM"
    COLORTERM=truecolor xterm -T "$title" -geometry "${cols}x${rows}+0+0" -b 0 -bw 0 +sb \
        -fn "$font" -u8 -bg black -fg grey80 -tn xterm-256color \
        -xrm 'XTerm*directColor: true' -xrm 'XTerm*allowWindowOps: true' \
        -xrm 'XTerm*cursorBlink: false' -e "$program" &
    term=$!
    window=
    for _ in $(seq 100); do
        window=$(xdotool search --name "$title" 2>/dev/null | head -n 1) && [[ -n $window ]] && break
        sleep 0.05
    done
    [[ -n $window ]] || { echo "xterm for $program did not come up" >&2; exit 1; }
    # Keys go through XTEST to the window under the pointer: xterm ignores sent events.
    xdotool mousemove --window "$window" 5 5
}
key() { xdotool key "$@"; }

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
    local x0=$1 y0=$2 x1=$3 y1=$4 steps i dx dy
    dx=$((x1 > x0 ? x1 - x0 : x0 - x1)) dy=$((y1 > y0 ? y1 - y0 : y0 - y1))
    steps=$((dx > dy ? dx : dy))
    ((steps > 0)) || steps=1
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
start "$build/reelmatik" 80 25
sleep 6.2 # the opening's last picture stands from 5.7 s to 6.7 s
shoot reelmatik-opening.png
sleep 1.5
key Down
sleep 0.3
key Return
sleep 9 # three reels stop within 8 s
shoot reelmatik-play.png
finish

# --- cizim: a few strokes, the big brush, then the open menu -------------------
start "$build/cizim" 80 50
sleep 1.5
measure 80 50
# Panel targets, console positions: swatch k is at column 3 (k odd) or 7 (k
# even), row 13 + 2 * ((k - 1) / 2); black (3, 27); big eraser (3, 34);
# big brush (3, 41), small brush (9, 41).
click_cell 3 41  # big brush
click_cell 7 21  # light green: grass
stroke 16 47 76 47
click_cell 7 25  # yellow: the sun
stroke 68 15 72 15
click_cell 3 21  # light blue: a cloud
stroke 20 16 30 16
click_cell 7 17  # brown: the walls
stroke 28 35 42 35
stroke 28 40 42 40
stroke 28 43 42 43
click_cell 3 34  # big eraser: a window
stroke 31 37 31 37
click_cell 7 19  # dark grey: the door
stroke 40 43 40 43
click_cell 9 41  # small brush
click_cell 7 15  # red: the roof
stroke 24 31 35 21
stroke 35 21 46 31
stroke 24 31 46 31
click_cell 3 27  # black: a bird
stroke 60 38 66 32
stroke 66 32 72 38
to_cell 45 6
sleep 0.3
shoot cizim.png
click_cell 3 1 # the pop-up menu
sleep 1.2
to_cell 45 6
sleep 0.3
shoot cizim-menu.png
finish
