# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the scripts that drive real X programs: a virtual X display
# (Xvfb) of 1600x1200 in a work folder of its own, both gone when the
# script exits. Leaves $work, $xvfb and an exported DISPLAY.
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
