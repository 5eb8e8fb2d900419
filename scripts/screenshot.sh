#!/bin/sh
# Makes the README's pictures of the window: the real updater on a private X
# server (Xvfb, no window manager, so no title bar) against the simulated
# devices of two of the window scenarios the tests run
# (tests/support/window-scenarios.txt):
#   window.png       "older": one device with firmware 3.30, which the
#                    carried version updates
#   window-rows.png  "several-devices": two devices, shown as rows
# Usage: screenshot.sh [output-dir]   (default: docs/)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
scripts="$root/scripts"
builds="${MERVIX_BUILD_ROOT:-$root/build}"
output=${1:-$root/docs}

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
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap stop EXIT
trap "exit 130" INT TERM

# wait_for FILE PATTERN [COUNT]: up to 10 s for COUNT (1) lines matching
# PATTERN in FILE.
wait_for() {
    tries=0
    until [ "$(grep -c "$2" "$1" 2>/dev/null)" -ge "${3:-1}" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            echo "Timed out waiting for '$2' in $1." >&2
            exit 1
        fi
        sleep 0.1
    done
}

# scenario_device NAME: the simulator's arguments of that scenario's
# "device" line.
scenario_device() {
    arguments=$(awk -v name="$1" '
        $1 == "scenario" { inside = ($2 == name) }
        inside && $1 == "device" { sub(/^device[ \t]+/, ""); print; exit }
    ' "$root/tests/support/window-scenarios.txt")
    case "$arguments" in
    "" | none | *"{"*)
        echo "Scenario '$1' has no device line this script can use." >&2
        exit 1
        ;;
    esac
    echo "$arguments"
}

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 -br 3>"$work/display" 2>"$work/xvfb.log" &
pids="$pids $!"
wait_for "$work/display" '[0-9]'
export DISPLAY=":$(cat "$work/display")"
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime"
unset WAYLAND_DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR"

# picture SCENARIO FILE: the window against that scenario's devices, once it
# shows every one of them connected.
picture() {
    sim="$work/$1"
    mkdir "$sim"
    mkfifo "$sim.control"
    arguments=$(scenario_device "$1")
    devices=$(echo "$arguments" | awk '{ for (i = 1; i < NF; ++i) if ($i == "--devices") n = $(i + 1) }
                                       END { print n ? n : 1 }')
    # shellcheck disable=SC2086 # the scenario's arguments are words
    "$dir/tools/mervix-sim/mervix-sim" --root "$sim" $arguments \
        <"$sim.control" >"$sim.answers" &
    simulator=$!
    # The simulator runs until its control input closes (fd 9).
    exec 9>"$sim.control"
    wait_for "$sim.answers" '^ready'

    MERVIX_SYSROOT="$sim" "$dir/src/window/mervix-updater" &
    window=$!
    pids="$pids $simulator $window"
    # Connected once every device has answered the version query; the window
    # then needs a moment to draw the new status.
    wait_for "$sim/record.jsonl" 'SW [0-9]' "$devices"
    sleep 2

    "$dir/tools/screengrab/mervix-screengrab" "$output/$2"
    echo "Wrote $output/$2"
    kill "$window"
    wait "$window" 2>/dev/null || true
    exec 9>&-
    wait "$simulator" 2>/dev/null || true
}

picture older window.png
picture several-devices window-rows.png
