#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows programs waiting under Wine: the processor time and the
# wake-ups (voluntary context switches, all threads) of the program's
# process over a window, for reelmatik at its menu in Wine's console on a
# terminal (tmux) and cizim idle in a console window under Xvfb.
#
#   bench/wine_idle.sh [WINDOWS_BUILD_DIR] [SECONDS]
#
# Needs the preset `windows` built, wine64, tmux, xvfb and xdotool.
set -euo pipefail
build=${1:-build/windows}
window=${2:-10}
work=$(mktemp -d)
trap 'tmux -L wine-idle kill-server 2>/dev/null || true; [[ -n ${xvfb:-} ]] && kill "$xvfb"; rm -rf "$work"' EXIT
export WINEPREFIX=$work/prefix WINEDLLOVERRIDES=mscoree,mshtml= WINEDEBUG=-all
wineboot -i >/dev/null 2>&1
wineserver -w

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() { cat /proc/"$1"/task/*/status | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n}'; }
# The process of the .exe named, once it runs.
pid_of() {
    for _ in $(seq 100); do
        p=$(pgrep -f "$1\.exe$" | head -1 || true)
        [[ -n $p ]] && { echo "$p"; return; }
        sleep 0.2
    done
    echo "no $1.exe" >&2
    exit 1
}
measure() {
    local pid=$1 what=$2 t0 s0 t1 s1
    t0=$(ticks "$pid") s0=$(switches "$pid")
    sleep "$window"
    t1=$(ticks "$pid") s1=$(switches "$pid")
    awk -v what="$what" -v t=$((t1 - t0)) -v s=$((s1 - s0)) -v w="$window" -v hz="$(getconf CLK_TCK)" \
        'BEGIN { printf "%-40s processor %.2f %%, %.1f wake-ups a second\n", what, 100 * t / hz / w, s / w }'
}

tmux -L wine-idle new-session -d -x 80 -y 25 "wine '$build/reelmatik.exe'"
pid=$(pid_of reelmatik)
sleep 15 # the opening
measure "$pid" "reelmatik at its menu, in a terminal"
tmux -L wine-idle kill-server

Xvfb :"$$" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
DISPLAY=:$$ wine start /unix "$build/cizim.exe" >/dev/null 2>&1
pid=$(pid_of cizim)
sleep 5
measure "$pid" "cizim idle, in a console window"
kill "$pid"
wineserver -k 2>/dev/null || true
