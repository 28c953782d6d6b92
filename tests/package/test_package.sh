#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package as shipped: lays out the source package of this work
# tree (tools/debian-source.sh --worktree), builds it with dpkg-buildpackage
# as Debian does (its flags, dh_auto_test running the headless tests), and
# checks what it made: the source package's format, the binary package's
# fields, exactly the files it installs (the programs in /usr/games,
# gzipped manual pages, desktop and AppStream entries, the icons as SVG and
# PNG at each size, copyright and changelog), the AppStream entries and
# desktop files through their validators, the icons against each other,
# the hardening of the programs, lintian -EvIL +pedantic on the .changes (no
# error or warning; other tags only where packaging/lintian-suppressions
# names them), that `cmake --install` lays out the same tree, and the
# programs it installed: once without a terminal (one line and status 2)
# and in pseudo-terminals through the package's own autopkgtest.
#
# It installs nothing into the system: tools/fresh-debian.sh does the
# dpkg -i / dpkg -r round trip inside a chroot made for it.
#
#   test_package.sh SOURCE_DIR WORK_DIR CMAKE
set -uo pipefail

source_dir=$1
work=$2
cmake=$3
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
for tool in dpkg-buildpackage dpkg-deb lintian desktop-file-validate appstreamcli readelf gzip git xz python3; do
    command -v "$tool" >/dev/null || die "$tool is not installed (the README's test command installs it)"
done

# --- the source package and its build ---------------------------------------------
# A fresh folder each time: nothing cached from an earlier run can stand in
# for the package as Debian builds it.
rm -rf "$work"
mkdir -p "$work"
tree=$("$source_dir/tools/debian-source.sh" --worktree "$work") || die "the source package could not be laid out"
# dpkg-buildpackage takes its parallel jobs from DEB_BUILD_OPTIONS; the
# caller's other options (nocheck, say) are not the package's.
(cd "$tree" && env DEB_BUILD_OPTIONS="parallel=$(($(nproc) < 6 ? $(nproc) : 6))" \
    dpkg-buildpackage -us -uc) >"$work/build.log" 2>&1 || {
    tail -n 40 "$work/build.log" >&2
    die "dpkg-buildpackage failed (see $work/build.log)"
}
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
version=$(cd "$tree" && dpkg-parsechangelog -S Version)
deb=$work/reelmatik_${version}_$arch.deb
changes=$work/reelmatik_${version}_$arch.changes
dsc=$work/reelmatik_$version.dsc
[[ -f $deb && -f $changes && -f $dsc ]] || die "dpkg-buildpackage made no $deb, $changes and $dsc"
echo "package: ${deb##*/}"

grep -qx 'Format: 3.0 (quilt)' "$dsc" || fail "the source package is not of format 3.0 (quilt)"
orig=$work/reelmatik_${version%-*}.orig.tar.xz
[[ -f $orig ]] || fail "no upstream tarball ${orig##*/}"
! tar -tJf "$orig" | grep -q '^[^/]*/debian/' || fail "the upstream tarball holds debian/"
# dh_auto_test ran the headless tests, and only those.
summary=$(sed -n '/^Label Time Summary:/,/^$/p' "$work/build.log")
[[ $summary =~ headless\ +=.*\(([0-9]+)\ tests\) ]] && ((BASH_REMATCH[1] > 0)) ||
    fail "dh_auto_test ran no headless tests"
[[ $summary != *pty* ]] || fail "dh_auto_test ran tests that need a pseudo-terminal"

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
changelog=$(gzip -dc "$root/usr/share/doc/reelmatik/changelog.Debian.gz" 2>/dev/null | head -n 1)
[[ $changelog == "reelmatik ($version) "* ]] || fail "the changelog's first line '$changelog' is not of version $version"

# --- exactly these files ----------------------------------------------------------
sizes=(16 32 48 64 128 256)
expected=$(
    for p in reelmatik cizim; do
        echo "usr/games/$p"
        echo "usr/share/man/man6/$p.6.gz"
        echo "usr/share/applications/$p.desktop"
        echo "usr/share/metainfo/com.example.$p.metainfo.xml"
        echo "usr/share/icons/hicolor/scalable/apps/$p.svg"
        for n in "${sizes[@]}"; do echo "usr/share/icons/hicolor/${n}x$n/apps/$p.png"; done
    done
    echo usr/share/doc/reelmatik/copyright
    echo usr/share/doc/reelmatik/changelog.Debian.gz
    # The message catalogues and the translated manual pages, for each
    # language the source has them in.
    for po in "$tree"/po/*.po; do
        [[ -f $po ]] && po=${po##*/} && echo "usr/share/locale/${po%.po}/LC_MESSAGES/reelmatik.mo"
    done
    for page in "$tree"/man/*/*.6; do
        [[ -f $page ]] && page=${page#"$tree"/man/} && echo "usr/share/man/${page%%/*}/man6/${page##*/}.gz"
    done
)
files=$(cd "$root" && find . ! -type d | sed 's|^\./||' | sort)
diff <(echo "$expected" | sort) <(echo "$files") >"$tmp/files.diff" ||
    fail "the package's files differ from the expected ones (< missing, > extra):
$(cat "$tmp/files.diff")"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$root/usr/share/doc/reelmatik/copyright" || fail "the copyright file is not machine-readable"
grep -q '^License: GPL-2+$' "$root/usr/share/doc/reelmatik/copyright" || fail "the copyright file names no GPL-2+"

# --- manual pages, desktop and AppStream entries -------------------------------------
# Runs `check_program_files PROGRAM CATEGORY` for both.
check_program_files() {
    local program=$1 category=$2
    local page=$root/usr/share/man/man6/$program.6.gz desktop=$root/usr/share/applications/$program.desktop
    local metainfo=$root/usr/share/metainfo/com.example.$program.metainfo.xml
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
    if [[ -f $metainfo ]]; then
        # Pedantic, and not a hint: the validator's every remark is a fault.
        appstreamcli validate --pedantic --no-net --no-color "$metainfo" >"$tmp/appstream.log" 2>&1 ||
            fail "$program.metainfo.xml does not validate: $(cat "$tmp/appstream.log")"
        grep -qE '^[EWIP]: ' "$tmp/appstream.log" && fail "appstreamcli --pedantic: $(cat "$tmp/appstream.log")"
        grep -q "<id>com.example.$program</id>" "$metainfo" || fail "the file's name is not its component's ID"
        # The release the entry names is the changelog's, on the same day.
        local day
        day=$(date -u -d "@$(cd "$tree" && dpkg-parsechangelog -S Timestamp)" +%F)
        grep -q "<release version=\"${version%-*}\" date=\"$day\"/>" "$metainfo" ||
            fail "$program.metainfo.xml's release is not ${version%-*} of $day, as the changelog says"
        grep -q "<launchable type=\"desktop-id\">$program.desktop</launchable>" "$metainfo" ||
            fail "$program.metainfo.xml does not launch $program.desktop"
        grep -q "<binary>$program</binary>" "$metainfo" || fail "$program.metainfo.xml does not provide $program"
        local tag
        for tag in summary p; do
            grep -q "<$tag xml:lang=\"tr\">" "$metainfo" || fail "$program.metainfo.xml has no Turkish <$tag>"
            grep -q "<$tag>" "$metainfo" || fail "$program.metainfo.xml has no English <$tag>"
        done
        grep -q '<content_rating type="oars-1.1"' "$metainfo" || fail "$program.metainfo.xml has no OARS rating"
    fi
}
check_program_files reelmatik 'Game;ArcadeGame'
check_program_files cizim Graphics

# --- the icons ------------------------------------------------------------------------
# Each PNG is read here by zlib, not by the writer that made it: its
# chunks' CRCs, its size, its pixels; the SVG, drawn square by square,
# must be the PNG of its own size, pixel for pixel, and the PNGs of the
# sizes above it that same picture doubled. The SVG draws no letter of a
# font: its letters are the PC font's pixels.
python3 - "$root/usr/share/icons/hicolor" "${sizes[@]}" >"$tmp/icons.log" 2>&1 <<'PY' || fail "the icons: $(cat "$tmp/icons.log")"
import re, struct, sys, zlib
theme, sizes = sys.argv[1], [int(n) for n in sys.argv[2:]]

def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path + ': no PNG signature'
    at, idat, palette = 8, b'', None
    while at < len(data):
        n, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        assert struct.unpack('>I', data[at + 8 + n:at + 12 + n])[0] == zlib.crc32(kind + body), path + ': bad CRC'
        if kind == b'IHDR': width, height, depth, colour = struct.unpack('>IIBB', body[:10])
        if kind == b'PLTE': palette = [body[i:i + 3] for i in range(0, n, 3)]
        if kind == b'IDAT': idat += body
        at += 12 + n
    raw, step = zlib.decompress(idat), (1 if colour == 3 else 4)
    assert depth == 8 and len(raw) == height * (1 + width * step), path + ': bad pixel data'
    pixels = []
    for y in range(height):
        line = raw[y * (1 + width * step):(y + 1) * (1 + width * step)]
        assert line[0] == 0, path + ': a filter the writer does not use'
        for x in range(width):
            pixels.append(bytes(palette[line[1 + x]]) if colour == 3 else line[1 + 4 * x:4 + 4 * x])
    return width, height, pixels

def draw_svg(path):
    text = open(path).read()
    assert '<text' not in text, path + ': draws letters of a font'
    side = int(re.search(r'viewBox="0 0 (\d+) \1"', text).group(1))
    ground = re.search(r'<rect width="%d" height="%d" fill="#(\w{6})"/>' % (side, side), text).group(1)
    pixels = [bytes.fromhex(ground)] * (side * side)
    for colour, d in re.findall(r'<path fill="#(\w{6})" d="([^"]*)"/>', text):
        for x, y, w, h in re.findall(r'M(\d+) (\d+)h(\d+)v(\d+)h-\d+z', d):
            x, y, w, h = int(x), int(y), int(w), int(h)
            for j in range(y, y + h):
                pixels[j * side + x:j * side + x + w] = [bytes.fromhex(colour)] * w
    return side, pixels

failed = False
for program in ('reelmatik', 'cizim'):
    side, svg = draw_svg(f'{theme}/scalable/apps/{program}.svg')
    pngs = {n: read_png(f'{theme}/{n}x{n}/apps/{program}.png') for n in sizes}
    for n, (w, h, _) in pngs.items():
        if (w, h) != (n, n): print(f'{program}: the {n}x{n} icon is {w}x{h}'); failed = True
    if pngs[side][2] != svg: print(f'{program}: the SVG is not the {side}x{side} icon'); failed = True
    for n in sizes:
        if n > side and pngs[n][2] != [svg[(y * side // n) * side + x * side // n] for y in range(n) for x in range(n)]:
            print(f'{program}: the {n}x{n} icon is not the SVG enlarged'); failed = True
    print(f'{program}: the SVG is {side} square, {len(set(svg))} colours')
sys.exit(1 if failed else 0)
PY
cat "$tmp/icons.log"
# The pieces of the screens: the reels' light green on blue; the canvas's red line.
grep -q 'fill="#55FF55"' "$root/usr/share/icons/hicolor/scalable/apps/reelmatik.svg" ||
    fail "reelmatik.svg does not show the reels"
grep -q 'fill="#AA0000"' "$root/usr/share/icons/hicolor/scalable/apps/cizim.svg" ||
    fail "cizim.svg does not show the red line"

# --- the programs' hardening --------------------------------------------------------
# readelf's whole answer is taken first: grep -q stopping early would fail the pipe.
build=$(echo "$tree"/obj-*)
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

# --- blhc: every compiler line of the build log with Debian's flags --------------------
if command -v blhc >/dev/null; then
    blhc "$work/build.log" >"$tmp/blhc.log" 2>&1 || fail "blhc: $(head -n 5 "$tmp/blhc.log")"
else
    fail "blhc is not installed (the README's test command installs it)"
fi

# --- lintian ------------------------------------------------------------------------
suppressions=$source_dir/packaging/lintian-suppressions
declare -A allowed=()
while read -r tag _; do
    [[ -n $tag ]] && allowed[$tag]=1
done < <(sed -e 's/#.*//' "$suppressions")
lintian -EvIL +pedantic "$changes" >"$tmp/lintian.log" 2>&1
declare -A seen=()
while read -r level tag; do
    seen[$tag]=1
    case $level in
    E | W) fail "lintian: $level $tag" ;;
    *) [[ -n ${allowed[$tag]:-} ]] || fail "lintian: $level $tag (not in packaging/lintian-suppressions)" ;;
    esac
done < <(sed -n 's/^\([EWIPX]\): [^:]*: \([^ ]*\).*/\1 \2/p' "$tmp/lintian.log")
grep -E '^[EWIPX]: ' "$tmp/lintian.log" >&2
for tag in "${!allowed[@]}"; do
    [[ -n ${seen[$tag]:-} ]] || echo "note: lintian no longer gives $tag; packaging/lintian-suppressions can lose it"
done
echo "lintian: $(grep -cE '^[EWIPX]: ' "$tmp/lintian.log") tags, ${#allowed[@]} let through by name"

# --- cmake --install lays out the same tree -------------------------------------------
# The package's build tree, with the copyright and changelog that debhelper
# installed in the package installed by cmake instead.
if "$cmake" -DREELMATIK_INSTALL_DOCS=ON "$build" >"$tmp/install.log" 2>&1 &&
    "$cmake" --build "$build" --target packaging_files >>"$tmp/install.log" 2>&1 &&
    "$cmake" --install "$build" --prefix "$tmp/prefix/usr" >>"$tmp/install.log" 2>&1; then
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

# --- in pseudo-terminals: the package's autopkgtest on the unpacked programs -----------
REELMATIK_GAMES=$root/usr/games python3 "$source_dir/debian/tests/programs" || fail "the autopkgtest failed"

if ((failures)); then
    echo "$failures failures" >&2
    exit 1
fi
echo "package test passed"
