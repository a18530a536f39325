#!/usr/bin/env bash
# Builds the dice animation benchmark, runs it on a private Xvfb display and
# prints the figures.
#
#   bench/dice.sh [BUILD_DIR] [-- BENCH_OPTIONS...]
#
# BUILD_DIR as for run.sh. Bench options: see `omenwick_dice_bench --help`.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_args "$@"

if ! bench_build omenwick_dice_bench; then
    echo "dice.sh: could not build the dice benchmark" >&2
    exit 1
fi

bench_xvfb
bench_run "$build/bench/omenwick_dice_bench" "${bench_options[@]}"
