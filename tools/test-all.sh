#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Every test of the tree, in named stages, each timed; the README's test
# command and CI run exactly this.
#
#   tools/test-all.sh [STAGE ...]
#
# Stages, in order: packages (Debian's packages the others need, installed
# when any is missing: then as root), asan (GCC with AddressSanitizer and
# UndefinedBehaviorSanitizer, every test), dev (the build with every warning
# an error), clang (Clang with the sanitizers, the fuzzer's short run and
# every test), format (clang-format and clang-tidy), web (the pages built by
# emscripten, tested in headless Chromium, Firefox ESR and WebKitGTK under
# Xvfb), windows (both programs built by mingw-w64 for the Windows console,
# with their zip, and tested under Wine: in its console on a pseudo-terminal,
# and cizim's mouse in a console window under Xvfb). With names, only those run.
# JOBS sets the build's parallel jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

packages=(g++ clang cmake pkg-config gettext libgtest-dev libvterm-dev libtinfo-dev libpng-dev ncurses-term locales
          man-db tmux screen clang-format clang-tidy console-data git lintian dpkg-dev desktop-file-utils
          emscripten chromium firefox-esr webkit2gtk-driver xvfb nodejs debhelper appstream blhc
          g++-mingw-w64-x86-64 wine wine64 xdotool x11-apps)

stage_packages() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f '${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
    done
    # Some nodejs builds carry npm themselves (and conflict with Debian's).
    command -v npm >/dev/null || missing+=(npm)
    ((${#missing[@]} == 0)) && { echo "all installed"; return; }
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update && apt-get install -y "${missing[@]}"
}
stage_asan() { cmake --preset asan && cmake --build --preset asan -j "$jobs" && ctest --preset asan -j 8; }
stage_dev() { cmake --preset dev && cmake --build --preset dev -j "$jobs"; }
stage_clang() {
    cmake --preset clang -DREELMATIK_FUZZ=ON && cmake --build --preset clang -j "$jobs" && ctest --preset clang -j 8
}
stage_format() { tools/check-format.sh build/clang; }
stage_web() {
    PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefix tests/browser && cmake --preset web &&
        cmake --build --preset web -j "$jobs" && ctest --preset web -j 2
}

# The Windows build, then the native tests that run it under Wine (only those are built there).
stage_windows() {
    cmake --preset windows && cmake --build --preset windows -j "$jobs" && cmake --preset wine &&
        cmake --build --preset wine -j "$jobs" --target test_wine test_wine_window && ctest --preset wine -j 4
}

all=(packages asan dev clang format web windows)
chosen=("$@")
((${#chosen[@]})) || chosen=("${all[@]}")
for s in "${chosen[@]}"; do
    [[ " ${all[*]} " == *" $s "* ]] || { echo "test-all.sh: no stage '$s' (stages: ${all[*]})" >&2; exit 2; }
done

summary=()
total=$SECONDS
for s in "${chosen[@]}"; do
    echo "=== stage $s"
    start=$SECONDS
    if ! "stage_$s"; then
        echo "=== stage $s FAILED after $((SECONDS - start)) s" >&2
        exit 1
    fi
    summary+=("$(printf '%-9s %5d s' "$s" $((SECONDS - start)))")
    echo "=== stage $s: $((SECONDS - start)) s"
done
echo "=== all stages passed in $((SECONDS - total)) s:"
printf '  %s\n' "${summary[@]}"
