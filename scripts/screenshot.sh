#!/bin/sh
# Makes docs/window.png, the README's picture of the window: the real updater
# on a private X server (Xvfb, no window manager, so no title bar) connected to
# the simulated device with firmware 3.30, which the carried 3.33 updates.
# Usage: screenshot.sh [output.png]
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
scripts="$root/scripts"
builds="${MERVIX_BUILD_ROOT:-$root/build}"
output=${1:-$root/docs/window.png}

"$scripts/setup.sh"
. "$scripts/invoking-user.sh"
user=$(invoking_user)
if [ -n "$user" ]; then
    as_invoking_user "$user" "$root" "$builds" "$0" "$@"
    exit
fi

dir="$builds/release"
"$scripts/build.sh" "$dir" -DMERVIX_BUILD_TESTS=OFF

work=$(mktemp -d "${TMPDIR:-/tmp}/mervix-screenshot.XXXXXX")
pids=""
stop() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    exec 9>&- 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap stop EXIT
trap "exit 130" INT TERM

# wait_for FILE PATTERN: up to 10 s for a line matching PATTERN in FILE.
wait_for() {
    tries=0
    until grep -q "$2" "$1" 2>/dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            echo "Timed out waiting for '$2' in $1." >&2
            exit 1
        fi
        sleep 0.1
    done
}

# The simulated device runs until its control input closes (fd 9).
mkdir "$work/sim"
mkfifo "$work/control"
"$dir/tools/mervix-sim/mervix-sim" --root "$work/sim" --version 3.30 \
    <"$work/control" >"$work/answers" &
pids="$pids $!"
exec 9>"$work/control"
wait_for "$work/answers" '^ready'

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 -br 3>"$work/display" 2>"$work/xvfb.log" &
pids="$pids $!"
wait_for "$work/display" '[0-9]'
export DISPLAY=":$(cat "$work/display")"
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime"
unset WAYLAND_DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR"

MERVIX_SYSROOT="$work/sim" "$dir/src/window/mervix-updater" &
pids="$pids $!"
# Connected once the device has answered the version query; the window then
# needs a moment to draw the new status.
wait_for "$work/sim/record.jsonl" 'SW 3.30'
sleep 2

"$dir/tools/screengrab/mervix-screengrab" "$output"
echo "Wrote $output"
