#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Lays out the Debian source package of one commit for dpkg-buildpackage:
# the upstream tarball reelmatik_VERSION.orig.tar.xz, made by git archive
# from the commit without debian/ (its bytes depend only on the commit: the
# files' times are the commit's, their order git's, and xz runs in one
# thread), and beside it the tree unpacked with debian/, ready to build:
#
#   tools/debian-source.sh [--rev REV | --worktree] OUTDIR
#   cd OUTDIR/reelmatik-VERSION && dpkg-buildpackage -us -uc
#
#   --rev REV    the commit to package (default: HEAD)
#   --worktree   the work tree as it is now, with its changes and the new
#                files git does not ignore (for the package test); it
#                writes git objects but touches no branch, index or file
#
# Prints the unpacked tree's path. The upstream version is the one in
# debian/changelog with its Debian revision taken off.
set -euo pipefail

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
rev=HEAD
worktree=0
usage() { sed -n '3,19p' "$0" | sed 's/^# \{0,1\}//'; }
while (($#)); do
    case $1 in
    --rev) rev=$2 && shift ;;
    --worktree) worktree=1 ;;
    -h | --help) usage && exit 0 ;;
    -*) usage >&2 && exit 64 ;;
    *) break ;;
    esac
    shift
done
(($# == 1)) || { usage >&2 && exit 64; }
out=$1
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The tree to archive: the commit's, or the work tree's through an index of its own.
if ((worktree)); then
    index=$(mktemp)
    trap 'rm -f "$index"' EXIT
    cp "$(git -C "$repo" rev-parse --path-format=absolute --git-path index)" "$index"
    GIT_INDEX_FILE=$index git -C "$repo" add -A
    tree=$(GIT_INDEX_FILE=$index git -C "$repo" write-tree)
else
    tree=$(git -C "$repo" rev-parse --verify "$rev^{commit}")
fi

changelog=$(git -C "$repo" show "$tree:debian/changelog")
version=$(dpkg-parsechangelog -l- -S Version <<<"$changelog")
upstream=${version%-*}
name=reelmatik-$upstream
orig=$out/reelmatik_$upstream.orig.tar.xz

git -C "$repo" archive --format=tar --prefix="$name/" "$tree" -- . ':(exclude)debian' |
    xz -9 -T1 >"$orig"
rm -rf "${out:?}/$name"
tar -xf "$orig" -C "$out"
git -C "$repo" archive --format=tar --prefix="$name/" "$tree" -- debian | tar -xf - -C "$out"
echo "$out/$name"
