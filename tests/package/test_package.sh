#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package from a build tree, unpacks it into a temporary
# root and starts the programs it installed: once without a terminal (they
# must refuse with one line and status 2) and once in a pseudo-terminal of
# their size (they must draw their first screen and give the terminal back
# when Ctrl-C ends them).
#
#   test_package.sh CPACK CPackConfig.cmake
set -uo pipefail

cpack=$1
config=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# --- the package -----------------------------------------------------------
if ! "$cpack" --config "$config" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack could not make the package" >&2
    exit 1
fi
mapfile -t debs < <(find "$work/out" -maxdepth 1 -name '*.deb')
if ((${#debs[@]} != 1)); then
    echo "FAIL: expected one .deb, found ${#debs[@]}" >&2
    exit 1
fi
deb=${debs[0]}
echo "package: ${deb##*/}"

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == reelmatik ]] || fail "Package is '$(field Package)'"
[[ $(field Section) == games ]] || fail "Section is '$(field Section)'"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ $(field Description) == *cizim* ]] || fail "the description does not name cizim"
depends=$(field Depends)
[[ $depends == *libc6* && $depends == *libstdc++6* ]] || fail "Depends is '$depends'"

root=$work/root
dpkg-deb -x "$deb" "$root" || {
    echo "FAIL: dpkg-deb -x" >&2
    exit 1
}
for program in reelmatik cizim; do
    [[ -x $root/usr/bin/$program ]] || fail "usr/bin/$program is not installed"
    page=$root/usr/share/man/man6/$program.6
    if [[ ! -f $page ]]; then
        fail "usr/share/man/man6/$program.6 is not installed"
    elif command -v groff >/dev/null; then
        warnings=$(LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z "$page" 2>&1)
        [[ -z $warnings ]] || fail "$program.6 gives warnings: $warnings"
    fi
done
unexpected=$(cd "$root" && find . -type f ! -path './usr/bin/*' ! -path './usr/share/man/man6/*' ! -path './usr/share/doc/*')
[[ -z $unexpected ]] || fail "files outside bin, man6 and doc: $unexpected"

# --- without a terminal ------------------------------------------------------
for program in reelmatik cizim; do
    bin=$root/usr/bin/$program
    [[ -x $bin ]] || continue
    "$bin" </dev/null >"$work/stdout" 2>"$work/stderr"
    status=$?
    ((status == 2)) || fail "$program without a terminal: status $status, not 2"
    [[ ! -s $work/stdout ]] || fail "$program without a terminal wrote to standard output"
    lines=$(wc -l <"$work/stderr")
    ((lines == 1)) || fail "$program without a terminal: $lines lines on standard error, not 1"
    echo "$program without a terminal: status $status, '$(head -c 200 "$work/stderr")'"
done

# --- in a pseudo-terminal ------------------------------------------------------
# `script` (util-linux) gives the program a terminal; stty sets its size, and
# timeout sends the Ctrl-C signal after the first screen has had time to show.
if ! command -v script >/dev/null || ! command -v timeout >/dev/null; then
    echo "no script(1) or timeout(1): the pseudo-terminal runs are left out"
    exit $((failures > 0))
fi

# Runs $1 in an $2-column, $3-row pseudo-terminal for $4 seconds, then sends
# SIGINT. Leaves what it wrote in $work/tty.out and returns its status.
run_in_pty() {
    local bin=$1 cols=$2 rows=$3 seconds=$4
    TERM=xterm-256color COLORTERM=truecolor script -qec \
        "stty cols $cols rows $rows; exec timeout --preserve-status -s INT $seconds '$bin'" \
        /dev/null </dev/null >"$work/tty.out" 2>&1
}

# The text of the output with the escape sequences and line ends taken out.
# A flush can fall anywhere in a drawing, so a word may come out in two
# frames with the rest of the first frame between them: the checks look for
# what no split can hide.
visible() {
    LC_ALL=C sed -e 's/\x1b\[[0-9;?<>=]*[ -\/]*[@-~]//g' -e 's/\x1b[][()#%].//g' "$work/tty.out" | tr -d '\r\n'
}

check_pty_run() {
    local program=$1 status=$2 shown=$3
    local bytes
    bytes=$(wc -c <"$work/tty.out")
    echo "$program in a pseudo-terminal: status $status, $bytes bytes"
    ((status == 130)) || fail "$program in a pseudo-terminal: status $status, not 130 (ended by SIGINT)"
    grep -q $'\x1b\\[' "$work/tty.out" || fail "$program wrote no control sequence"
    visible | LC_ALL=C grep -qE "$shown" || fail "$program's first screen does not show /$shown/"
    # The way out shows the cursor again and puts the colours back.
    tail -c 200 "$work/tty.out" | grep -q $'\x1b\\[?25h' || fail "$program did not show the cursor again"
}

bin=$root/usr/bin/reelmatik
if [[ -x $bin ]]; then
    # The opening draws its title a second after the start and flashes it for two more.
    run_in_pty "$bin" 80 25 2
    # Each letter of the title is drawn again alone as it flashes, so they come in this order.
    check_pty_run reelmatik $? 'S.*L.*O.*T'
fi

bin=$root/usr/bin/cizim
if [[ -x $bin ]]; then
    run_in_pty "$bin" 80 50 2
    status=$?
    # The canvas frame's corners, in the order cizimekrani draws them.
    check_pty_run cizim $status '╔.*╗.*╚.*╝'
    # The canvas's white full blocks are drawn as blanks on white (24-bit here).
    LC_ALL=C grep -q $'\x1b\\[[0-9;]*48;2;255;255;255' "$work/tty.out" || fail "cizim drew no white canvas"
    grep -q $'\x1b\\[?100[0236]h' "$work/tty.out" || fail "cizim did not switch mouse reporting on"
    tail -c 200 "$work/tty.out" | grep -q $'\x1b\\[?100[0236]l' || fail "cizim did not switch mouse reporting off"
fi

if ((failures)); then
    echo "$failures failures" >&2
    exit 1
fi
echo "package test passed"
