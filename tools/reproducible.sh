#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package of one commit twice, one build after the other,
# in two folders of different paths and depths, with a different time zone,
# umask, locale and number of parallel jobs, and checks that both give the
# same bytes: every .deb (the package and its debug symbols), the .dsc and
# the source tarballs. dpkg-buildpackage takes SOURCE_DATE_EPOCH from
# debian/changelog, as Debian's builds do. Prints the checksums and how long
# each build took.
#
#   tools/reproducible.sh [--rev REV] [--check] [--keep]
#
#   --rev REV   the commit to build (default: HEAD)
#   --check     run the headless tests in both builds (default: nocheck,
#               which leaves the packages as they are and halves the time)
#   --keep      keep both build folders (they are removed by default)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
rev=HEAD
check=0
keep=0
usage() { sed -n '3,17p' "$0" | sed 's/^# \{0,1\}//'; }
while (($#)); do
    case $1 in
    --rev) rev=$2 && shift ;;
    --check) check=1 ;;
    --keep) keep=1 ;;
    -h | --help) usage && exit 0 ;;
    *) usage >&2 && exit 64 ;;
    esac
    shift
done
commit=$(git -C "$here" rev-parse --verify "$rev^{commit}")
first=$(mktemp -d "${TMPDIR:-/tmp}/reelmatik-first.XXXXXX")
second=$(mktemp -d /var/tmp/reelmatik-second.XXXXXX)
cleanup() { ((keep)) || rm -rf "$first" "$second"; }
trap cleanup EXIT
options=()
((check)) || options+=(nocheck)
jobs=$(nproc)

# build FOLDER JOBS TZ UMASK LOCALE: lays out the source package there and builds it.
build() {
    local dir=$1 parallel=$2 zone=$3 mask=$4 locale=$5 tree start
    tree=$("$here/debian-source.sh" --rev "$commit" "$dir")
    start=$(date +%s)
    (
        cd "$tree" && umask "$mask" &&
            env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$dir" TZ="$zone" LANG="$locale" LC_ALL="$locale" \
                DEB_BUILD_OPTIONS="${options[*]} parallel=$parallel" dpkg-buildpackage -us -uc
    ) >"$dir/build.log" 2>&1 || {
        tail -n 30 "$dir/build.log" >&2
        echo "reproducible: the build in $dir failed" >&2
        exit 1
    }
    echo "built in $dir: $(($(date +%s) - start)) s (from $(date -u -d "@$start" +%T) UTC, $parallel jobs, TZ=$zone, umask $mask, $locale)"
}

echo "commit: $commit"
build "$first" $((jobs < 6 ? jobs : 6)) UTC 022 C.UTF-8
build "$second/a/deeper/folder" $((jobs < 3 ? jobs : 3)) Europe/Istanbul 002 C
second=$second/a/deeper/folder

differ=0
sums() { (cd "$1" && sha256sum -- *.deb *.dsc *.tar.xz); }
sums "$first" >"$first/SHA256SUMS"
sums "$second" >"$second/SHA256SUMS"
echo "first build:"
sed 's/^/  /' "$first/SHA256SUMS"
if diff -u "$first/SHA256SUMS" "$second/SHA256SUMS" >"$first/sums.diff"; then
    echo "second build: the same bytes"
else
    echo "second build differs:"
    sed 's/^/  /' "$first/sums.diff"
    differ=1
    # Where the packages differ, file by file.
    for deb in "$first"/*.deb; do
        name=${deb##*/}
        cmp -s "$deb" "$second/$name" && continue
        mkdir -p "$first/x/$name" "$second/x/$name"
        dpkg-deb -R "$deb" "$first/x/$name"
        dpkg-deb -R "$second/$name" "$second/x/$name"
        diff -r "$first/x/$name" "$second/x/$name" || true
        diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$second/$name") || true
    done
    keep=1
    echo "both builds kept: $first $second"
fi
exit $differ
