# What every bench script shares; sourced, not run. Each script is called as
#
#   bench/SCRIPT [BUILD_DIR] [-- OPTIONS...]
#
# bench_args BUILD_DIR... sets `build` (default <repo>/build) and the array
# `bench_options`; bench_build TARGET configures the build dir if needed and
# builds TARGET; bench_xvfb starts a private Xvfb, sets `bench_display` and
# stops it on exit; bench_run COMMAND... runs a command on that display inside
# a private session bus; bench_run_a11y COMMAND... the same with an
# accessibility bus on it.

bench_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bench_repo=$(dirname "$bench_here")
bench_name=$(basename "$0")

bench_args() {
    build="$bench_repo/build"
    if [[ $# -gt 0 && $1 != -- ]]; then
        build=$1
        shift
    fi
    if [[ $# -gt 0 && $1 == -- ]]; then
        shift
    fi
    build=$(realpath -m "$build")
    bench_options=("$@")
}

# Configured like the default preset (RelWithDebInfo, Ninja) when new.
bench_build() {
    if [[ ! -f $build/CMakeCache.txt ]]; then
        cmake -S "$bench_repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fi
    cmake --build "$build" --target "$1"
}

# A display of our own, so no window manager or other client gets in the way.
bench_xvfb_pid=
bench_xvfb_log=
bench_display=
bench_xvfb_cleanup() {
    if [[ -n $bench_xvfb_pid ]]; then
        kill "$bench_xvfb_pid" 2>/dev/null || true
        wait "$bench_xvfb_pid" 2>/dev/null || true
    fi
    if [[ -n $bench_xvfb_log ]]; then
        rm -f "$bench_xvfb_log"
    fi
}

bench_xvfb() {
    bench_xvfb_log=$(mktemp /tmp/omenwick-bench-xvfb.XXXXXX)
    trap bench_xvfb_cleanup EXIT
    # Xvfb takes a free number under its own lock and writes it once it
    # takes connections; a number picked by looking can be lost to a
    # parallel run.
    local number
    number=$(mktemp /tmp/omenwick-bench-display.XXXXXX)
    Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$number" 2>"$bench_xvfb_log" &
    bench_xvfb_pid=$!
    for _ in $(seq 200); do
        if [[ $(wc -l <"$number") -ge 1 ]]; then
            bench_display=":$(tr -d '[:space:]' <"$number")"
            break
        fi
        kill -0 "$bench_xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    rm -f "$number"
    if [[ -z $bench_display ]]; then
        echo "$bench_name: could not start Xvfb" >&2
        cat "$bench_xvfb_log" >&2
        exit 1
    fi
    echo "Xvfb on $bench_display"
}

# A desktop session always has a session bus. Without one, the first use of
# accessibility in a Qt program makes libdbus try to autolaunch a bus, a few
# milliseconds that no user sees.
bench_run() {
    local session=()
    if command -v dbus-run-session >/dev/null; then
        session=(dbus-run-session --)
        echo "private session bus: dbus-run-session"
    fi
    DISPLAY=$bench_display "${session[@]}" "$@"
}

# As a desktop session has it: the accessibility bus launcher started with the
# session (at-spi2-core's autostart entry), its bus up before any program.
bench_run_a11y() {
    local launcher=/usr/libexec/at-spi-bus-launcher
    if ! command -v dbus-run-session >/dev/null || [[ ! -x $launcher ]]; then
        echo "$bench_name: needs dbus-run-session and $launcher (dbus-daemon, at-spi2-core)" >&2
        return 1
    fi
    echo "private session bus with an accessibility bus: dbus-run-session, $launcher"
    DISPLAY=$bench_display dbus-run-session -- bash -c '
        launcher=$1
        shift
        "$launcher" --launch-immediately &
        for _ in $(seq 200); do
            # Asked without activating it, which would start a second one.
            if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
                    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q true; then
                break
            fi
            sleep 0.05
        done
        "$@"
        status=$?
        kill %1 2>/dev/null
        wait 2>/dev/null
        exit $status' bench-a11y "$launcher" "$@"
}
