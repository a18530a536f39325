#!/usr/bin/env bash
# Builds the printing benchmark, runs it against a private print scheduler
# and prints the figures.
#
#   bench/print.sh [BUILD_DIR] [-- --runs N]
#
# BUILD_DIR as for run.sh. Needs cups-daemon, cups-filters and
# printer-driver-cups-pdf (installed by ./run test).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_args "$@"

if ! bench_build omenwick_print_bench; then
    echo "print.sh: could not build the printing benchmark" >&2
    exit 1
fi

# Offscreen: nothing of the page depends on a screen.
"$build/bench/omenwick_print_bench" "${bench_options[@]}"
