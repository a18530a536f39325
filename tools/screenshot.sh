#!/usr/bin/env bash
# Makes the README's screenshot from the real program: a finished three-card
# reading under openbox, on an X server of its own.
#
#   tools/screenshot.sh [BUILD_DIR] [OUT.png]      (defaults: build, docs/screenshot.png)
#
# Needs Xvfb, openbox, xdotool, xwininfo and ImageMagick's import.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/screenshot.png}
program=$build/bin/omenwick
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }

work=$(mktemp -d)
chmod 700 "$work"
pids=()
cleanup() {
    # The program, the window manager, then their X server.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# A display no one else uses: Xvfb takes a free number under its own lock and
# writes it once it takes connections.
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/display" &
pids+=($!)
for _ in $(seq 200); do [ "$(wc -l <"$work/display")" -ge 1 ] && break; sleep 0.05; done
[ "$(wc -l <"$work/display")" -ge 1 ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(tr -d '[:space:]' <"$work/display")

export XDG_RUNTIME_DIR=$work
# No session bus: an address that fails at once keeps libdbus from trying to start one.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done

# The first visible window of that title; windows come and go meanwhile (the
# splash screen), which can make a single search fail.
window() {
    local id
    for _ in $(seq 200); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.05
    done
    echo "no window $1" >&2
    return 1
}

"$program" &
pids+=($!)
main=$(window '^Omenwick!$')
xdotool windowactivate --sync "$main"
# The main window's own mnemonic: T opens the three-card reading.
xdotool key --window "$main" t
reading=$(window '^Three-Card  Fortune$')
xdotool windowactivate --sync "$reading"
for _ in 1 2 3; do
    xdotool mousemove --window "$reading" 93 203 click 1   # the deck
    sleep 0.3
done
# Finished: the window has grown to show the meanings.
for _ in $(seq 100); do
    xwininfo -id "$reading" | grep -q 'Height: 413' && break
    sleep 0.05
done
xwininfo -id "$reading" | grep -q 'Height: 413' || { echo "the reading did not finish" >&2; exit 1; }
xdotool mousemove 1000 750
sleep 0.5
mkdir -p "$(dirname "$out")"
import -frame -window "$reading" -strip "$out"
echo "wrote $out"
