#!/usr/bin/env bash
# Builds the heap benchmark, runs it on a private Xvfb display and prints the
# live heap after the first readings of each kind and after the last.
#
#   bench/heap.sh [BUILD_DIR] [-- --readings N --dice N --settle N --verbose]
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_args "$@"

if ! bench_build omenwick_heap_bench; then
    echo "heap.sh: could not build the heap benchmark" >&2
    exit 1
fi

bench_xvfb
# No help viewer and no session bus wanted: the program's own heap only.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
bench_run "$build/bench/omenwick_heap_bench" "${bench_options[@]}"
