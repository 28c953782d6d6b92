#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs both programs in the real terminals whose answers and inherited
# variables decide what the programs ask and draw, on a virtual X display
# (Xvfb) with the light window manager openbox, and takes a screenshot of
# each, to be looked at:
#
#   zutty and qterminal (they know neither DECRQM nor DECRQSS: no stray
#   letter may show), Neovim's terminal inside xterm (NVIM and XTERM_VERSION
#   set: the machine in the colours shown, the opening's spaced letters),
#   Emacs's term.el inside xterm (TERM=eterm-color), Konsole at its 28 rows (its
#   window does not grow to 80x50: cizim shows the too-small notice).
#
#   [TERMINALS="zutty konsole"] tools/real-terminals.sh [BUILD_DIR] [OUT_DIR]
#
# BUILD_DIR holds reelmatik and cizim (default build/release, built if
# needed); the pictures go to OUT_DIR (default build/real-terminals), with
# what each terminal answered to the first questions in answers.txt. Needs
# the Debian packages xvfb, openbox, xterm, zutty, qterminal, neovim,
# emacs-nox, konsole, x11-apps, x11-utils, xdotool, imagemagick and
# fonts-dejavu-core; as root it installs the missing ones.
set -euo pipefail

root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
cd "$root"
build=${1:-build/release}
out=${2:-build/real-terminals}

# --- tools -------------------------------------------------------------------
need=()
for tool in Xvfb:xvfb openbox:openbox xterm:xterm zutty:zutty qterminal:qterminal nvim:neovim \
    emacs:emacs-nox konsole:konsole xwd:x11-apps xwininfo:x11-utils xdotool:xdotool import:imagemagick; do
    command -v "${tool%%:*}" >/dev/null || need+=("${tool#*:}")
done
[[ -e /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ]] || need+=(fonts-dejavu-core)
if ((${#need[@]})); then
    if ((EUID != 0)); then
        echo "missing: apt-get install ${need[*]}" >&2
        exit 1
    fi
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
if [[ ! -x $build/reelmatik || ! -x $build/cizim ]]; then
    if [[ $build == build/release ]]; then
        cmake --preset release >/dev/null && cmake --build --preset release -j 4 --target reelmatik cizim
    else
        echo "no reelmatik and cizim in $build" >&2
        exit 1
    fi
fi
mkdir -p "$out"
build=$(cd "$build" && pwd)
out=$(cd "$out" && pwd)

# --- the display -------------------------------------------------------------
# shellcheck source=tools/virtual-display.sh
source "$root/tools/virtual-display.sh"
openbox >"$work/openbox.log" 2>&1 &
sleep 1
echo "Xvfb and openbox on $DISPLAY"

# Each run is a small script, so that the terminals start it the same way.
run_script() {
    local name=$1
    shift
    printf '#!/bin/sh\nexec %s\n' "$*" >"$work/$name.sh"
    chmod +x "$work/$name.sh"
    echo "$work/$name.sh"
}

# Starts a terminal command line in the background; the process in $term.
start() {
    "$@" >>"$work/terminals.log" 2>&1 &
    term=$!
}
finish() {
    kill "$term" 2>/dev/null || true
    wait "$term" 2>/dev/null || true
    sleep 0.5
}
# The whole screen, as the window manager shows it.
shoot() {
    xwd -root -silent >"$work/shot.xwd"
    convert "xwd:$work/shot.xwd" "png:$out/$1"
    echo "took $out/$1"
}

# What a terminal answers to the first questions (DA1, DA2, XTVERSION), as
# the programs see them, for answers.txt.
cat >"$work/answers.sh" <<'EOF'
#!/bin/sh
stty raw -echo
printf '\033[>c\033[>0q\033[c'
sleep 0.5
printf '%s: ' "$1" >>"$2"
dd bs=4096 count=1 iflag=nonblock 2>/dev/null | od -An -c | tr -s ' \n' ' ' >>"$2"
echo >>"$2"
stty sane
EOF
chmod +x "$work/answers.sh"
: >"$out/answers.txt"

# Neovim takes two rows for its status and command lines, Emacs three rows
# and a column: their xterms are larger than the 80x50 their terminals need.
read -r -a terminals <<<"${TERMINALS:-zutty qterminal neovim emacs konsole}"
# Runs script $2 in terminal $1, in the background.
start_in() {
    local t=$1 script=$2
    case $t in
    zutty) start zutty -geometry 80x50 -e "$script" ;;
    qterminal)
        # Its window opens smaller than 80x25 and does not grow when asked:
        # the user makes room, and the picture comes whole.
        start qterminal -e "$script"
        sleep 1.5
        for window in $(xdotool search --onlyvisible --class qterminal 2>/dev/null); do
            xdotool windowsize "$window" 1100 1195 2>/dev/null || true
        done
        ;;
    neovim) start xterm -geometry 80x52+0+0 -fa 'DejaVu Sans Mono' -fs 10 -e nvim -u NONE -c "terminal $script" ;;
    emacs) start xterm -geometry 84x53+0+0 -fa 'DejaVu Sans Mono' -fs 10 -e emacs -nw -Q --eval "(term \"$script\")" ;;
    konsole) start konsole --separate -e "$script" ;;
    esac
}

for t in "${terminals[@]}"; do
    start_in "$t" "$(run_script "answers-$t" "$work/answers.sh" "$t" "$out/answers.txt")"
    sleep 4
    finish

    # reelmatik: the opening's title flashing, then the play screen.
    start_in "$t" "$(run_script "reelmatik-$t" "$build/reelmatik")"
    sleep 3.5
    shoot "$t-reelmatik-opening.png"
    sleep 5.5
    shoot "$t-reelmatik-play.png"
    finish

    # cizim: the drawing screen (where the window does not grow, the notice).
    start_in "$t" "$(run_script "cizim-$t" "$build/cizim")"
    sleep 4
    shoot "$t-cizim.png"
    finish
done
echo "answers:"
cat "$out/answers.txt"
