#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows build's deliverables: each program one .exe that needs no DLL
# beside it (only Windows's own), and the zip with both, the README and the
# licence.
#
#   check_package.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
status=0
for program in reelmatik cizim; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$build/$program.exe" | sed -n 's/^\tDLL Name: //p' | tr 'a-z' 'A-Z' | sort)
    for dll in $dlls; do
        case $dll in
        KERNEL32.DLL | MSVCRT.DLL | USER32.DLL | SHELL32.DLL | WINMM.DLL) ;;
        *)
            echo "$program.exe needs $dll, which Windows does not have" >&2
            status=1
            ;;
        esac
    done
    [ -n "$dlls" ] || { echo "$program.exe: no imports read" >&2; status=1; }
done
listing=$(cmake -E tar tf "$build/reelmatik-$version-windows.zip")
for file in reelmatik.exe cizim.exe README.md COPYING.txt; do
    echo "$listing" | grep -qx "reelmatik-$version/$file" || { echo "the zip lacks $file" >&2; status=1; }
done
exit $status
