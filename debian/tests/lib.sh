# Shared by the autopkgtests: the installed program under Xvfb, driven with
# xdotool, each window known by its size as the program gives it.
set -eu

# Under a private Xvfb of its own, unless one is given.
if [ -z "${OMENWICK_UNDER_XVFB:-}" ]; then
    OMENWICK_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$@"
fi

work=${AUTOPKGTEST_TMP:-$(mktemp -d)}
# The viewer keeps its socket in the runtime folder; the test's own.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

fail() { echo "FAIL: $*" >&2; exit 1; }

# The id of a shown window WIDTHxHEIGHT, waiting up to $2 seconds (10).
window_of_size() {
    local size=$1 tries=$(( ${2:-10} * 10 )) id
    while [ "$tries" -gt 0 ]; do
        for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
            if xdotool getwindowgeometry "$id" 2>/dev/null | grep -q "Geometry: $size\$"; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}

# The id of a shown window whose title matches, waiting up to $2 seconds (10).
window_named() {
    local tries=$(( ${2:-10} * 10 )) id
    while [ "$tries" -gt 0 ]; do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}

# Keys into a window, as a user types them there.
keys() {
    local id=$1 key
    shift
    for key in "$@"; do
        xdotool windowfocus --sync "$id"
        xdotool key --clearmodifiers "$key"
    done
}

main_size=368x359
program_pid=

start_program() {
    /usr/bin/omenwick &
    program_pid=$!
    main=$(window_of_size $main_size 20) || fail "no main window of $main_size"
}

# Escape in the main window ends the program, with status 0.
end_program() {
    keys "$main" Escape
    local status=0
    wait "$program_pid" || status=$?
    [ "$status" -eq 0 ] || fail "omenwick ended with status $status"
}

# A reading opened by its keys in the main window, dealt by its keys, which
# finishes at the size its window has when complete. Sets $reading.
# reading NAME OPEN-KEYS DEALING-SIZE DEAL-KEYS DONE-SIZE
reading() {
    local name=$1 open=$2 dealing=$3 deal=$4 done=$5
    # shellcheck disable=SC2086
    keys "$main" $open
    reading=$(window_of_size "$dealing" 5) || fail "$name: no reading window of $dealing"
    # shellcheck disable=SC2086
    keys "$reading" $deal
    window_of_size "$done" 8 >/dev/null || fail "$name: the reading did not finish at $done"
    echo "ok: $name finishes at $done"
}

# The four readings: name, keys in the main window, the size while dealing,
# the keys that deal, the size when complete.
readings_table='one-card|o|407x265|d|407x413
three-card|alt+t|407x265|d d d|407x413
dominoes|Tab Tab space|427x228|d d d|427x380
dice|i|368x177|Return|368x246'
