#!/usr/bin/env bash
# Builds the benchmark, runs it on a private Xvfb display and prints the figures.
#
#   bench/run.sh [BUILD_DIR] [-- DRIVER_OPTIONS...]
#
# BUILD_DIR defaults to <repo>/build; it is configured (RelWithDebInfo, Ninja,
# as the default preset) if it has no CMake cache yet. OMENWICK=path overrides
# the program under test. Driver options: see `omenwick_bench --help`.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
build="$repo/build"
if [[ $# -gt 0 && $1 != -- ]]; then
    build=$1
    shift
fi
if [[ $# -gt 0 && $1 == -- ]]; then
    shift
fi
build=$(realpath -m "$build")

if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# The driver target also builds the reference window and, when the build has
# it, omenwick itself.
if ! cmake --build "$build" --target omenwick_bench; then
    echo "run.sh: could not build the benchmark (needs libxcb1-dev and pkg-config)" >&2
    exit 1
fi

driver="$build/bench/omenwick_bench"
reference="$build/bench/omenwick_minimal_window"
program=${OMENWICK:-$build/bin/omenwick}

# A display of our own, so no window manager or other client gets in the way.
xvfb_pid=
xvfb_log=$(mktemp /tmp/omenwick-bench-xvfb.XXXXXX)
cleanup() {
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -f "$xvfb_log"
}
trap cleanup EXIT

display=
for n in $(seq 90 99); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$xvfb_log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 200); do
        if xdpyinfo -display ":$n" >/dev/null 2>&1; then
            display=":$n"
            break
        fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    [[ -n $display ]] && break
    # Lost a race for this number, or it never came up: try the next one.
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
done
if [[ -z $display ]]; then
    echo "run.sh: could not start Xvfb on any of :90-:99" >&2
    cat "$xvfb_log" >&2
    exit 1
fi
echo "Xvfb on $display"

# A desktop session always has a session bus. Without one, the first use of
# accessibility in either program makes libdbus try to autolaunch a bus, a few
# milliseconds that no user sees; both programs run inside the same private bus.
session=()
if command -v dbus-run-session >/dev/null; then
    session=(dbus-run-session --)
    echo "private session bus: dbus-run-session"
fi
DISPLAY=$display "${session[@]}" "$driver" --reference "$reference" --program "$program" "$@"
