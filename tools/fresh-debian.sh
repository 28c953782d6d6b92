#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Proves README.md's two commands on a fresh Debian system, as a new user
# would meet them: makes a Debian 12 minbase chroot with debootstrap, clones
# the repository into it and, as root inside it, runs the first ```sh block
# of README.md (it must install, build and then stop with the no-terminal
# status 2, since nothing here is a terminal) and the second (it must pass).
# Then builds the Debian source package of that commit as a packager does
# (apt-get build-dep ./, dpkg-buildpackage -us -uc), runs lintian on it
# outside, installs it with dpkg -i, checks what it installed, runs its
# autopkgtest, and removes and purges it again, checking that nothing is
# left behind. Prints how long each step took.
#
#   tools/fresh-debian.sh [--repo PATH] [--rev REV] [--dir DIR] [--keep]
#                         [--tarball FILE] [--suite SUITE] [--mirror URL]
#                         [--package-only]
#
#   --repo PATH    repository to clone (default: the one holding this script)
#   --rev REV      revision to check out (default: HEAD of that repository)
#   --dir DIR      where to make the chroot (default: a new folder in /var/tmp);
#                  it must not exist yet, or be empty
#   --keep         keep the chroot afterwards (it is removed by default)
#   --tarball FILE reuse the base packages of a pristine minbase system: made
#                  with debootstrap --make-tarball when FILE does not exist,
#                  unpacked with --unpack-tarball when it does. It holds only
#                  debootstrap's own minbase packages, so it can hide nothing.
#   --suite SUITE  Debian suite (default: bookworm)
#   --mirror URL   Debian mirror (default: the first one in this machine's apt
#                  sources)
#   --package-only leave out the README's commands: only the Debian package,
#                  built on a system that holds nothing but its build-deps
#
# Needs root, debootstrap and git on this machine. The chroot shares the
# machine's network; nothing is cached inside it between runs.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(git -C "$here" rev-parse --show-toplevel)
rev=HEAD
dir=
keep=0
tarball=
suite=bookworm
mirror=

package_only=0
usage() { sed -n '3,33p' "$0" | sed 's/^# \{0,1\}//'; }
while (($#)); do
    case $1 in
    --repo) repo=$2 && shift ;;
    --rev) rev=$2 && shift ;;
    --dir) dir=$2 && shift ;;
    --keep) keep=1 ;;
    --tarball) tarball=$2 && shift ;;
    --suite) suite=$2 && shift ;;
    --mirror) mirror=$2 && shift ;;
    --package-only) package_only=1 ;;
    -h | --help) usage && exit 0 ;;
    *) usage >&2 && exit 64 ;;
    esac
    shift
done

die() {
    echo "fresh-debian: $*" >&2
    exit 1
}
((EUID == 0)) || die "must run as root (debootstrap, mount, chroot)"
command -v debootstrap >/dev/null || die "needs debootstrap (apt-get install debootstrap)"
repo=$(cd "$repo" && git rev-parse --show-toplevel) || die "no git repository at $repo"
commit=$(git -C "$repo" rev-parse --verify "$rev^{commit}") || die "no revision $rev in $repo"

# The first URI of a Debian archive in this machine's apt sources, deb822 or one-line form.
host_mirror() {
    local files=(/etc/apt/sources.list.d/*.sources /etc/apt/sources.list /etc/apt/sources.list.d/*.list)
    local f
    for f in "${files[@]}"; do
        [[ -f $f ]] || continue
        awk '/^[[:space:]]*URIs:/ { for (i = 2; i <= NF; i++) print $i }
             /^[[:space:]]*deb[[:space:]]/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; break } }' "$f"
    done | grep -v -- '-security' | head -n 1
}
# (head may end the pipe before its writers: their SIGPIPE is no failure.)
[[ -n $mirror ]] || mirror=$(host_mirror) || true
[[ -n $mirror ]] || die "no Debian mirror in this machine's apt sources; give --mirror"

# The two commands, found as .ci/run finds the second: the first and second ```sh blocks.
readme_block() { git -C "$repo" show "$commit:README.md" | awk -v want="$1" '/^```sh$/{n++; next} /^```$/{if (n==want) exit} n==want'; }
run_command=$(readme_block 1) || true
test_command=$(readme_block 2) || true
[[ -n $run_command ]] || die "README.md at $commit has no first sh block"
[[ -n $test_command ]] || die "README.md at $commit has no second sh block"

if [[ -z $dir ]]; then
    dir=$(mktemp -d /var/tmp/fresh-debian.XXXXXX)
else
    mkdir -p "$dir"
    [[ -z $(ls -A "$dir") ]] || die "$dir is not empty"
fi
dir=$(cd "$dir" && pwd)
log=$dir.log
: >"$log"
echo "chroot: $dir"
echo "log:    $log"
echo "commit: $commit"
echo "mirror: $mirror ($suite, minbase)"

# --- the chroot's mounts, and undoing them on every way out ------------------
mounts=()
mount_in() { # mount_in TARGET mount-arguments...
    local target=$dir$1
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    mounts+=("$target")
}

# Processes whose root is the chroot: what the tests there may leave running
# (a tmux or screen server) and what would keep its mounts busy.
chroot_processes() {
    local p
    for p in /proc/[0-9]*; do
        [[ $(readlink "$p/root" 2>/dev/null) == "$dir" ]] && echo "${p#/proc/}"
    done
    return 0
}

mounted_under() { awk -v d="$dir" '$5 == d || index($5, d "/") == 1 { print $5 }' /proc/self/mountinfo; }

cleanup() {
    local status=$?
    set +e
    local pids
    mapfile -t pids < <(chroot_processes)
    if ((${#pids[@]})); then
        echo "ending what was left running in the chroot: ${pids[*]}"
        kill "${pids[@]}" 2>/dev/null
        sleep 1
        mapfile -t pids < <(chroot_processes)
        ((${#pids[@]} == 0)) || kill -KILL "${pids[@]}" 2>/dev/null
    fi
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}"
    done
    if [[ -n $(mounted_under) ]]; then
        echo "fresh-debian: still mounted, chroot left in place: $(mounted_under | tr '\n' ' ')" >&2
    elif ((keep)); then
        echo "chroot kept: $dir"
    else
        rm -rf --one-file-system "$dir"
    fi
    exit $status
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# A /dev of its own: the few nodes a build and its tests use, and a private
# devpts instance so that pseudo-terminals opened inside work and stay inside.
make_dev() {
    mount_in /dev -t tmpfs -o mode=0755,nosuid tmpfs
    local node
    for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
        IFS=: read -r name major minor <<<"$node"
        mknod -m 0666 "$dir/dev/$name" c "$major" "$minor"
    done
    ln -s /proc/self/fd "$dir/dev/fd"
    ln -s /proc/self/fd/0 "$dir/dev/stdin"
    ln -s /proc/self/fd/1 "$dir/dev/stdout"
    ln -s /proc/self/fd/2 "$dir/dev/stderr"
    mount_in /dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts
    ln -s pts/ptmx "$dir/dev/ptmx"
    mount_in /dev/shm -t tmpfs -o mode=1777,nosuid,nodev tmpfs
}

# --- timing --------------------------------------------------------------------
steps=()
timed() { # timed NAME command...: runs it with its output in the log, records how long it took
    local name=$1 start end status
    shift
    echo "== $name" | tee -a "$log"
    start=$(date +%s.%N)
    set +e
    "$@" >>"$log" 2>&1
    status=$?
    set -e
    end=$(date +%s.%N)
    local seconds
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", b - a }')
    steps+=("$(printf '%-44s %5d s  status %d' "$name" "$seconds" "$status")")
    echo "   ${steps[-1]}"
    return $status
}
report() {
    echo
    echo "step                                          time"
    printf '%s\n' "${steps[@]}"
}

# The chroot shares this machine's network. Where this machine's node is told
# to trust more certificate authorities for it (NODE_EXTRA_CA_CERTS: a proxy
# in the way to the npm registry), node in the chroot is given the same file,
# at a path of its own; it adds trust and installs nothing.
extra_env=()
host_ca=/usr/local/share/fresh-debian/host-ca.crt
copy_host_ca() {
    [[ -n ${NODE_EXTRA_CA_CERTS:-} && -f $NODE_EXTRA_CA_CERTS ]] || return 0
    mkdir -p "$dir${host_ca%/*}"
    cp "$NODE_EXTRA_CA_CERTS" "$dir$host_ca"
    extra_env+=("NODE_EXTRA_CA_CERTS=$host_ca")
    echo "node in the chroot trusts this machine's NODE_EXTRA_CA_CERTS ($NODE_EXTRA_CA_CERTS)"
}

# Runs a shell command as root inside the chroot, in the clone, with no
# terminal and a plain root environment (as .ci/run gives the test command):
# no LANG nor any LC_ variable, as in a container, so the commands meet the
# C locale and whatever needs another must set it itself.
in_chroot() {
    chroot "$dir" /usr/bin/env -i HOME=/root DEBIAN_FRONTEND=noninteractive "${extra_env[@]}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -euo pipefail -c "cd /root/reelmatik && $1" </dev/null
}

# --- 1. the base system ----------------------------------------------------------
base_system() {
    local args=(--variant=minbase)
    if [[ -n $tarball && ! -f $tarball ]]; then
        local scratch
        scratch=$(mktemp -d /var/tmp/fresh-debian-tarball.XXXXXX)
        debootstrap "${args[@]}" --make-tarball="$tarball" "$suite" "$scratch" "$mirror"
        rm -rf --one-file-system "$scratch"
    fi
    [[ -z $tarball ]] || args+=(--unpack-tarball="$(cd "$(dirname "$tarball")" && pwd)/${tarball##*/}")
    debootstrap "${args[@]}" "$suite" "$dir" "$mirror"
    # The same archives as this machine (its updates and security suites too)
    # when it runs the same suite; otherwise debootstrap's one line is kept.
    # shellcheck disable=SC1091 # this machine's own
    if [[ $(. /etc/os-release && echo "${VERSION_CODENAME:-}") == "$suite" ]]; then
        rm -f "$dir/etc/apt/sources.list"
        local f
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
            [[ -f $f ]] && cp "$f" "$dir$f"
        done
    fi
    cp /etc/resolv.conf "$dir/etc/resolv.conf"
    # Nothing is installed beyond minbase: apt's lists are empty until the README's
    # own apt-get update, so every package a command needs must be named in it.
    rm -rf "$dir/var/lib/apt/lists/"*
    rm -f "$dir/var/cache/apt/archives/"*.deb
}
timed "debootstrap $suite minbase" base_system || die "debootstrap failed; see $log"

copy_host_ca
mount_in /proc -t proc -o nosuid,nodev,noexec proc
mount_in /sys -t sysfs -o nosuid,nodev,noexec,ro sysfs
make_dev

# shellcheck disable=SC2016 # the inner shell expands them
timed "git clone into the chroot" \
    bash -c 'git clone -q --no-local "$1" "$2" && git -C "$2" checkout -q --detach "$3"' \
    sh "$repo" "$dir/root/reelmatik" "$commit" ||
    die "git clone failed; see $log"

failures=0
fail() {
    echo "FAIL: $*" | tee -a "$log" >&2
    failures=$((failures + 1))
}

if ((!package_only)); then
    # --- 2. the run command: install, build, then the no-terminal refusal ----------------
    echo "+ $run_command" >>"$log"
    status=0
    timed "README first command (run)" in_chroot "$run_command" || status=$?
    if ((status != 2)); then
        fail "the first command ended with status $status, not 2 (the no-terminal status)"
fi
last=$(tail -n 1 "$log")
[[ $last == *"must be a terminal"* ]] || fail "the first command did not end with the no-terminal line: '$last'"

# --- 3. the test command ---------------------------------------------------------
echo "+ $test_command" >>"$log"
timed "README second command (tests)" in_chroot "$test_command" ||
    fail "the second command failed; see $log"
fi

# --- 4. the Debian package ---------------------------------------------------------
# The source package of the commit, laid out here (the chroot has no git),
# then built inside as a packager builds it: dpkg-dev, the build-deps that
# debian/control names, dpkg-buildpackage. Nothing else is installed first.
timed "source package (tools/debian-source.sh)" "$repo/tools/debian-source.sh" --rev "$commit" "$dir/root/package" ||
    die "the source package could not be laid out; see $log"
# shellcheck disable=SC2016 # the chroot's shell expands them
timed "apt-get build-dep ./ and dpkg-buildpackage -us -uc" in_chroot '
    cd /root/package/reelmatik-[0-9]*/
    apt-get update
    apt-get install -y --no-install-recommends dpkg-dev
    apt-get build-dep -y ./
    dpkg-buildpackage -us -uc' || fail "the package did not build; see $log"
changes=$(ls "$dir"/root/package/*.changes 2>/dev/null | head -n 1)
(cd "$dir/root/package" && sha256sum -- *.deb 2>/dev/null) || true
if [[ -n $changes ]]; then
    timed "lintian -EvIL +pedantic (outside the chroot)" lintian -EvIL +pedantic "$changes" ||
        fail "lintian failed; see $log"
    sed -n '/^== lintian/,/^==/p' "$log" | grep -E '^[EWIPX]: ' || true
    if sed -n '/^== lintian/,$p' "$log" | grep -qE '^[EW]: '; then fail "lintian gives errors or warnings"; fi
fi

# dpkg -i, what it installed, its autopkgtest, dpkg -r and dpkg -P. In the
# chroot, not in the package test: installing into the system is only safe
# on a system made for it. The autopkgtest's own dependency and man-db come
# before the picture of the system taken to find what is left behind.
package_check() {
    # shellcheck disable=SC2016 # the chroot's shell expands them
    in_chroot '
        set +e # every check below reports its own failure
        apt-get install -y --no-install-recommends man-db python3
        cd /root/package/reelmatik-[0-9]*/
        deb=$(ls ../reelmatik_*.deb)
        find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /root -o -path /tmp \
            -o -path /var/cache -o -path /var/log \) -prune -o -print | sort >/tmp/before
        dpkg -i "$deb"
        ok=1
        for p in reelmatik cizim; do
            [ -x /usr/games/$p ] || { echo "FAIL: /usr/games/$p is not installed"; ok=0; }
            [ -f /usr/share/applications/$p.desktop ] || { echo "FAIL: no $p.desktop"; ok=0; }
            [ -f /usr/share/metainfo/com.example.$p.metainfo.xml ] || { echo "FAIL: no com.example.$p.metainfo.xml"; ok=0; }
            for n in 16 32 48 64 128 256; do
                [ -f /usr/share/icons/hicolor/${n}x$n/apps/$p.png ] || { echo "FAIL: no ${n}x$n $p icon"; ok=0; }
            done
            grep -q "^Exec=.*$p" /usr/share/applications/$p.desktop || { echo "FAIL: $p.desktop does not start $p"; ok=0; }
            page=$(MANPAGER=cat man -w 6 $p) || { echo "FAIL: man -w 6 $p"; ok=0; }
            echo "man 6 $p: $page"
            # Wide, so that no line break falls inside the licence.
            text=$(MANPAGER=cat MANWIDTH=400 man 6 $p 2>&1) || { echo "FAIL: man 6 $p"; ok=0; }
            head -n 4 <<<"$text"
            grep -q "General Public License" <<<"$text" || { echo "FAIL: man 6 $p has no licence"; ok=0; }
            /usr/games/$p </dev/null >/dev/null 2>&1; st=$?
            [ $st -eq 2 ] || { echo "FAIL: /usr/games/$p without a terminal: status $st"; ok=0; }
        done
        [ -f /usr/share/doc/reelmatik/copyright ] || { echo "FAIL: no copyright file"; ok=0; }
        [ -f /usr/share/doc/reelmatik/changelog.Debian.gz ] || { echo "FAIL: no changelog.Debian.gz"; ok=0; }
        dpkg -L reelmatik
        echo "autopkgtest: debian/tests/programs"
        debian/tests/programs || { echo "FAIL: the autopkgtest failed"; ok=0; }
        dpkg -r reelmatik
        for p in reelmatik cizim; do
            [ ! -e /usr/games/$p ] || { echo "FAIL: /usr/games/$p is still there after dpkg -r"; ok=0; }
            ! man -w 6 $p >/dev/null 2>&1 || { echo "FAIL: man 6 $p still finds a page after dpkg -r"; ok=0; }
        done
        dpkg -P reelmatik
        if dpkg -s reelmatik >/dev/null 2>&1; then echo "FAIL: dpkg still knows reelmatik"; ok=0; fi
        find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /root -o -path /tmp \
            -o -path /var/cache -o -path /var/log \) -prune -o -print | sort >/tmp/after
        left=$(comm -13 /tmp/before /tmp/after | grep -v "^/var/lib/dpkg/" || true)
        if [ -n "$left" ]; then echo "FAIL: left behind after dpkg -P:"; echo "$left"; ok=0; fi
        gone=$(comm -23 /tmp/before /tmp/after | grep -v "^/var/lib/dpkg/" || true)
        if [ -n "$gone" ]; then echo "FAIL: missing after dpkg -P:"; echo "$gone"; ok=0; fi
        [ $ok = 1 ]
    '
}
timed "package: dpkg -i, check, autopkgtest, dpkg -r, dpkg -P" package_check ||
    fail "the package check failed; see $log"

report
grep '^FAIL' "$log" >&2 || true
if ((failures)); then
    echo "fresh-debian: $failures failures" >&2
    exit 1
fi
if ((package_only)); then
    echo "fresh-debian: the Debian package proved on a fresh $suite"
else
    echo "fresh-debian: both README commands and the package proved on a fresh $suite"
fi
