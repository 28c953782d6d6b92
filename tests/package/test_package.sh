#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package as shipped: configures and builds a Release tree of its
# own, makes the package there, and checks it: its fields, exactly the files
# it installs (the programs in /usr/games, gzipped manual pages, desktop
# entries and icons, copyright and changelog), the hardening of the
# programs, lintian -EvIL +pedantic (no error or warning; info and pedantic
# tags only where packaging/lintian-suppressions names them), that `cmake
# --install` lays out the same tree, and the programs it installed: once
# without a terminal (one line and status 2) and once in a pseudo-terminal of
# their size (their first screen, the terminal given back on Ctrl-C).
#
# It installs nothing into the system: tools/fresh-debian.sh does the
# dpkg -i / dpkg -r round trip inside a chroot made for it.
#
#   test_package.sh CMAKE CPACK SOURCE_DIR WORK_DIR
#
# The Release tree takes the system's default compiler, as the README's build
# does, whatever compiler the calling tree has: the package is what users get.
set -uo pipefail

cmake=$1
cpack=$2
source_dir=$3
work=$4
mkdir -p "$work"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
die() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in dpkg-deb lintian desktop-file-validate readelf gzip; do
    command -v "$tool" >/dev/null || die "$tool is not installed (the README's test command installs it)"
done

# --- the Release tree and its package -------------------------------------------
# A fresh tree each time: nothing cached from an earlier run (another compiler,
# other options) can stand in for the package as the README builds it.
build=$work/build
rm -rf "$build"
{
    "$cmake" -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DREELMATIK_TESTS=OFF &&
        "$cmake" --build "$build" -j "$(nproc)" &&
        (cd "$tmp" && "$cpack" --config "$build/CPackConfig.cmake")
} >"$work/build.log" 2>&1 || {
    tail -n 40 "$work/build.log" >&2
    die "the Release tree or its package could not be made (see $work/build.log)"
}
# cpack writes into the build tree, not where it is started.
[[ -z $(ls -A "$tmp") ]] || fail "cpack wrote into the folder it was started in: $(ls -A "$tmp")"
mapfile -t debs < <(find "$build/package" -maxdepth 1 -name '*.deb')
((${#debs[@]} == 1)) || die "expected one .deb in $build/package, found ${#debs[@]}"
deb=${debs[0]}
echo "package: ${deb##*/}"

# --- its fields ----------------------------------------------------------------
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == reelmatik ]] || fail "Package is '$(field Package)'"
[[ $(field Section) == games ]] || fail "Section is '$(field Section)'"
[[ $(field Maintainer) == *?' <'?*@?*'>' ]] || fail "Maintainer is '$(field Maintainer)', not 'name <address>'"
[[ $(field Homepage) == http*://* ]] || fail "Homepage is '$(field Homepage)'"
[[ $(field Description) == *cizim* ]] || fail "the description does not name cizim"
depends=$(field Depends)
[[ $depends == *libc6* && $depends == *libstdc++6* ]] || fail "Depends is '$depends'"

root=$tmp/root
dpkg-deb -x "$deb" "$root" || die "dpkg-deb -x"
version=$(field Version)
changelog=$(gzip -dc "$root/usr/share/doc/reelmatik/changelog.Debian.gz" 2>/dev/null | head -n 1)
[[ $changelog == "reelmatik ($version) "* ]] || fail "the changelog's first line '$changelog' is not of version $version"

# --- exactly these files ----------------------------------------------------------
expected=$(
    for p in reelmatik cizim; do
        echo "usr/games/$p"
        echo "usr/share/man/man6/$p.6.gz"
        echo "usr/share/man/tr/man6/$p.6.gz"
        echo "usr/share/applications/$p.desktop"
        echo "usr/share/icons/hicolor/scalable/apps/$p.svg"
    done
    echo usr/share/doc/reelmatik/copyright
    echo usr/share/doc/reelmatik/changelog.Debian.gz
    echo usr/share/locale/tr/LC_MESSAGES/reelmatik.mo
)
files=$(cd "$root" && find . ! -type d | sed 's|^\./||' | sort)
diff <(echo "$expected" | sort) <(echo "$files") >"$tmp/files.diff" ||
    fail "the package's files differ from the expected ones (< missing, > extra):
$(cat "$tmp/files.diff")"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$root/usr/share/doc/reelmatik/copyright" || fail "the copyright file is not machine-readable"
grep -q '^License: GPL-2+$' "$root/usr/share/doc/reelmatik/copyright" || fail "the copyright file names no GPL-2+"

# Runs `check PROGRAM CATEGORY GLYPH` for both: manual page, desktop entry, icon.
check_program_files() {
    local program=$1 category=$2 shown=$3
    local page=$root/usr/share/man/man6/$program.6.gz desktop=$root/usr/share/applications/$program.desktop
    local icon=$root/usr/share/icons/hicolor/scalable/apps/$program.svg
    [[ -x $root/usr/games/$program ]] || fail "usr/games/$program is not an executable"
    if gzip -t "$page" 2>/dev/null; then
        local warnings
        warnings=$(gzip -dc "$page" | LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z 2>&1)
        [[ -z $warnings ]] || fail "$program.6 gives warnings: $warnings"
        gzip -dc "$page" | grep -q 'GNU General Public License' || fail "$program.6 names no licence"
    else
        fail "$program.6.gz is not gzipped"
    fi
    if [[ -f $desktop ]]; then
        desktop-file-validate "$desktop" || fail "$program.desktop does not validate"
        grep -qx "Exec=$program" "$desktop" || fail "$program.desktop does not start $program"
        grep -qx 'Terminal=true' "$desktop" || fail "$program.desktop does not ask for a terminal"
        grep -qx "Categories=$category;.*" "$desktop" || fail "$program.desktop is not in $category"
        grep -qx "Icon=$program" "$desktop" || fail "$program.desktop does not name its icon"
    fi
    if [[ -f $icon ]]; then
        head -c 200 "$icon" | grep -q '<svg ' || fail "$program.svg is not an SVG picture"
        [[ $(tail -n 1 "$icon") == '</svg>' ]] || fail "$program.svg is cut short"
        grep -q "$shown" "$icon" || fail "$program.svg does not show its screen (no $shown)"
    fi
}
# The icons are pieces of the screens: the reels on three hearts, the canvas with a red line.
check_program_files reelmatik Game '&#x2665;'
check_program_files cizim Graphics 'fill="#AA0000"'

# --- the programs' hardening --------------------------------------------------------
# readelf's whole answer is taken first: grep -q stopping early would fail the pipe.
for program in reelmatik cizim; do
    bin=$root/usr/games/$program
    [[ -f $bin ]] || continue
    [[ $(readelf -h "$bin") == *'Type:'*'DYN'* ]] || fail "$program is not a position-independent executable"
    [[ $(readelf -l "$bin") == *GNU_RELRO* ]] || fail "$program has no read-only relocations (relro)"
    [[ $(readelf -d "$bin") =~ BIND_NOW|Flags:.*NOW ]] || fail "$program is not bound at start-up (bindnow)"
    [[ $(readelf -S "$bin") != *.comment* ]] || fail "$program keeps its .comment section"
    symbols=$(readelf --dyn-syms -W "$bin")
    [[ $symbols == *__stack_chk_fail* ]] || fail "$program has no stack protector"
    [[ $symbols =~ __[a-z]+_chk@ ]] || fail "$program calls no fortified function"
    # Debian 12's C start-up files carry no control-flow marking, so the linked
    # program cannot show it; the program's own object must.
    object=$build/CMakeFiles/$program.dir/$program/$program.cpp.o
    if [[ $(uname -m) == x86_64 && -f $object ]]; then
        [[ $(readelf -n "$object") == *'IBT, SHSTK'* ]] || fail "$program.cpp.o has no control-flow protection"
    fi
done

# --- lintian ------------------------------------------------------------------------
suppressions=$source_dir/packaging/lintian-suppressions
declare -A allowed=()
while read -r tag _; do
    [[ -n $tag ]] && allowed[$tag]=1
done < <(sed -e 's/#.*//' "$suppressions")
lintian -EvIL +pedantic "$deb" >"$tmp/lintian.log" 2>&1
declare -A seen=()
while read -r level tag; do
    seen[$tag]=1
    case $level in
    E | W) fail "lintian: $level $tag" ;;
    *) [[ -n ${allowed[$tag]:-} ]] || fail "lintian: $level $tag (not in packaging/lintian-suppressions)" ;;
    esac
done < <(sed -n 's/^\([EWIPX]\): [^ ]*: \([^ ]*\).*/\1 \2/p' "$tmp/lintian.log")
grep -E '^[EWIPX]: ' "$tmp/lintian.log" >&2
for tag in "${!allowed[@]}"; do
    [[ -n ${seen[$tag]:-} ]] || echo "note: lintian no longer gives $tag; packaging/lintian-suppressions can lose it"
done
echo "lintian: $(grep -cE '^[EWIPX]: ' "$tmp/lintian.log") tags, ${#allowed[@]} let through by name"

# --- cmake --install lays out the same tree -------------------------------------------
if "$cmake" --install "$build" --prefix "$tmp/prefix/usr" >"$tmp/install.log" 2>&1; then
    installed=$(cd "$tmp/prefix" && find . ! -type d | sed 's|^\./||' | sort)
    [[ $installed == "$files" ]] || fail "cmake --install lays out other files than the package:
$(diff <(echo "$files") <(echo "$installed"))"
    for f in $files; do
        [[ $f == usr/games/* ]] && continue # the package's copies are stripped
        cmp -s "$root/$f" "$tmp/prefix/$f" || fail "cmake --install gives another $f than the package"
    done
else
    cat "$tmp/install.log" >&2
    fail "cmake --install --prefix failed"
fi

# --- the programs run ------------------------------------------------------------
# Each run has this environment and nothing of the caller's: a UTF-8 locale
# (C.UTF-8 is glibc's own, so it is there without the locales package), a
# plain PATH and an xterm that takes 24-bit colour.
in_test_env() {
    env -i LANG=C.UTF-8 PATH=/usr/bin:/bin TERM=xterm-256color COLORTERM=truecolor "$@"
}

# --- without a terminal ------------------------------------------------------
for program in reelmatik cizim; do
    bin=$root/usr/games/$program
    [[ -x $bin ]] || continue
    in_test_env "$bin" </dev/null >"$tmp/stdout" 2>"$tmp/stderr"
    status=$?
    ((status == 2)) || fail "$program without a terminal: status $status, not 2"
    [[ ! -s $tmp/stdout ]] || fail "$program without a terminal wrote to standard output"
    lines=$(wc -l <"$tmp/stderr")
    ((lines == 1)) || fail "$program without a terminal: $lines lines on standard error, not 1"
    echo "$program without a terminal: status $status, '$(head -c 200 "$tmp/stderr")'"
done

# --- in a pseudo-terminal ------------------------------------------------------
# `script` (util-linux) gives the program a terminal; stty sets its size, and
# timeout sends the Ctrl-C signal after the first screen has had time to show.
if ! command -v script >/dev/null || ! command -v timeout >/dev/null; then
    echo "no script(1) or timeout(1): the pseudo-terminal runs are left out"
    exit $((failures > 0))
fi

# Runs $1 in an $2-column, $3-row pseudo-terminal for $4 seconds, then sends
# SIGINT. Leaves what it wrote in $tmp/tty.out and returns its status.
run_in_pty() {
    local bin=$1 cols=$2 rows=$3 seconds=$4
    in_test_env script -qec \
        "stty cols $cols rows $rows; exec timeout --preserve-status -s INT $seconds '$bin'" \
        /dev/null </dev/null >"$tmp/tty.out" 2>&1
}

# The text of the output with the escape sequences and line ends taken out.
# A flush can fall anywhere in a drawing, so a word may come out in two
# frames with the rest of the first frame between them: the checks look for
# what no split can hide.
visible() {
    LC_ALL=C sed -e 's/\x1b\[[0-9;?<>=]*[ -\/]*[@-~]//g' -e 's/\x1b[][()#%].//g' "$tmp/tty.out" | tr -d '\r\n'
}

check_pty_run() {
    local program=$1 status=$2 shown=$3
    local bytes
    bytes=$(wc -c <"$tmp/tty.out")
    echo "$program in a pseudo-terminal: status $status, $bytes bytes"
    ((status == 130)) || fail "$program in a pseudo-terminal: status $status, not 130 (ended by SIGINT)"
    grep -q $'\x1b\\[' "$tmp/tty.out" || fail "$program wrote no control sequence"
    visible | LC_ALL=C grep -qE "$shown" || fail "$program's first screen does not show /$shown/"
    # The way out shows the cursor again and puts the colours back.
    tail -c 200 "$tmp/tty.out" | grep -q $'\x1b\\[?25h' || fail "$program did not show the cursor again"
}

bin=$root/usr/games/reelmatik
if [[ -x $bin ]]; then
    # The opening draws its title a second after the start and flashes it for two more.
    run_in_pty "$bin" 80 25 2
    # Each letter of the title is drawn again alone as it flashes, so they come in this order.
    check_pty_run reelmatik $? 'S.*L.*O.*T'
fi

bin=$root/usr/games/cizim
if [[ -x $bin ]]; then
    run_in_pty "$bin" 80 50 2
    status=$?
    # The canvas frame's corners, in the order cizimekrani draws them.
    check_pty_run cizim $status '╔.*╗.*╚.*╝'
    # The canvas's white full blocks are drawn as blanks on white (24-bit here).
    LC_ALL=C grep -q $'\x1b\\[[0-9;]*48;2;255;255;255' "$tmp/tty.out" || fail "cizim drew no white canvas"
    grep -q $'\x1b\\[?100[0236]h' "$tmp/tty.out" || fail "cizim did not switch mouse reporting on"
    tail -c 200 "$tmp/tty.out" | grep -q $'\x1b\\[?100[0236]l' || fail "cizim did not switch mouse reporting off"
fi

if ((failures)); then
    echo "$failures failures" >&2
    exit 1
fi
echo "package test passed"
