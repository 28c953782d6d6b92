#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks the tracked C++ sources against .clang-format and .clang-tidy.
# Exits non-zero on any formatting or tidy finding.
#
#   tools/check-format.sh [--format-only | --tidy-only] [BUILD_DIR]
#
# BUILD_DIR must hold a compile_commands.json; without one the script
# configures build/tidy with clang++ (tidy reads clang's flags best).
set -euo pipefail

root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
cd "$root"

run_format=1
run_tidy=1
build_dir=
for arg in "$@"; do
    case $arg in
    --format-only) run_tidy=0 ;;
    --tidy-only) run_format=0 ;;
    -h | --help)
        sed -n '2,8p' "$0"
        exit 0
        ;;
    *) build_dir=$arg ;;
    esac
done

jobs=$(nproc 2>/dev/null || echo 4)
status=0

if ((run_format)); then
    mapfile -t sources < <(git ls-files -- '*.cpp' '*.hpp' '*.h' '*.cc')
    echo "clang-format: ${#sources[@]} files"
    for f in "${sources[@]}"; do
        if ! clang-format --dry-run -Werror "$f" 2>/dev/null; then
            echo "clang-format: $f differs (clang-format -i $f):" >&2
            clang-format "$f" | diff -u "$f" - | sed -n '3,40p' >&2 || true
            status=1
        fi
    done
fi

if ((run_tidy)); then
    if [[ -z $build_dir ]]; then
        build_dir=build/tidy
        cmake -S . -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
            -DCMAKE_BUILD_TYPE=Debug >/dev/null
    fi
    if [[ ! -f $build_dir/compile_commands.json ]]; then
        echo "clang-tidy: no compile_commands.json in $build_dir" >&2
        exit 2
    fi
    # Only the units the build compiles: a tracked file outside the build has no flags to check it with.
    mapfile -t units < <(git ls-files -- '*.cpp' | while read -r f; do
        grep -qF "\"$root/$f\"" "$build_dir/compile_commands.json" && echo "$f"
    done)
    echo "clang-tidy: ${#units[@]} files"
    if ((${#units[@]})); then
        logs=$(mktemp -d)
        trap 'rm -rf "$logs"' EXIT
        # One log per unit; a finding in a header shows once, not once per unit that includes it.
        # shellcheck disable=SC2016 # the inner shell expands them
        printf '%s\0' "${units[@]}" | xargs -0 -n 1 -P "$jobs" sh -c \
            'clang-tidy -p "$1" --quiet "$3" >"$2/$(echo "$3" | tr / _).log" 2>&1 || echo "$3" >>"$2/failed"' \
            sh "$build_dir" "$logs" || true
        if [[ -s $logs/failed ]]; then
            cat "$logs"/*.log | awk '
                / (error|warning): / { keep = !seen[$0]++ }
                /^[0-9]+ (warnings?|errors?) generated\.$/ { next }
                /^Error while processing / { keep = 1 }
                keep' >&2
            echo "clang-tidy: findings in $(wc -l <"$logs/failed") of the files" >&2
            status=1
        fi
    fi
fi

exit $status
