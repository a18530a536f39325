#!/usr/bin/env bash
# Builds the benchmark, runs it on a private Xvfb display and prints the figures,
# without and then with an accessibility bus.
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
label="$build/bench/omenwick_label_window"
program=${OMENWICK:-$build/bin/omenwick}
command=("$driver" --reference "$reference" --label-reference "$label" --program "$program" "${bench_options[@]}")

bench_xvfb
# Every program of a set runs inside the same private bus: first a bare
# session bus, then one with an accessibility bus as GNOME and KDE start it.
echo "== without an accessibility bus"
bench_run "${command[@]}"
echo
echo "== with an accessibility bus"
bench_run_a11y "${command[@]}" --accessibility-bus
