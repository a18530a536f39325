#!/usr/bin/env bash
# Builds the benchmark, runs it on a private Xvfb display and prints the figures.
#
#   bench/run.sh [BUILD_DIR] [-- DRIVER_OPTIONS...]
#
# BUILD_DIR defaults to <repo>/build; it is configured (RelWithDebInfo, Ninja,
# as the default preset) if it has no CMake cache yet. OMENWICK=path overrides
# the program under test. Driver options: see `omenwick_bench --help`.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_args "$@"

# The driver target also builds the reference window and, when the build has
# it, omenwick itself.
if ! bench_build omenwick_bench; then
    echo "run.sh: could not build the benchmark (needs libxcb1-dev and pkg-config)" >&2
    exit 1
fi

driver="$build/bench/omenwick_bench"
reference="$build/bench/omenwick_minimal_window"
program=${OMENWICK:-$build/bin/omenwick}

bench_xvfb
# Both programs run inside the same private bus.
bench_run "$driver" --reference "$reference" --program "$program" "${bench_options[@]}"
