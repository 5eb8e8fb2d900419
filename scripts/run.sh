#!/bin/sh
# Builds the updater and starts it. Without a display it runs the command-line
# tool in the terminal instead (status, update, status).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
scripts="$root/scripts"
# Build trees live under build/ unless MERVIX_BUILD_ROOT names another place.
builds="${MERVIX_BUILD_ROOT:-$root/build}"

"$scripts/setup.sh"
# Under sudo, building and the window run as the user who called sudo.
. "$scripts/invoking-user.sh"
user=$(invoking_user)
if [ -n "$user" ]; then
    as_invoking_user "$user" "$root" "$builds" sh "$scripts/run.sh" "$@"
    exit
fi
# The tests are built by test.sh; the updater needs none of them.
"$scripts/build.sh" "$builds/release" -DMERVIX_BUILD_TESTS=OFF

updater="$builds/release/src/window/mervix-updater"

# ---- Device -------------------------------------------------------------
# Which device the updater talks to. With nothing set up here it looks for a
# real device on this machine. A simulated device is started in this section
# and announced through MERVIX_SYSROOT (the tree the updater reads instead of
# /sys and /dev); its cleanup goes into device_stop.
device_stop() { :; }
# device_stop must be safe to call twice (on a signal and then on exit).
trap device_stop EXIT
trap "exit 130" INT TERM

# The simulated device stands in when no real one is attached (no USB tty with
# vendor 2341) or when MERVIX_DEMO=1; MERVIX_DEMO=0 never starts it.
# MERVIX_DEMO_VERSION chooses the firmware version it starts with.
real_device_attached() {
    cat /sys/class/tty/*/device/../idVendor 2>/dev/null | grep -qx 2341
}
demo=${MERVIX_DEMO:-}
if [ -z "$demo" ]; then
    if real_device_attached; then demo=0; else demo=1; fi
fi
if [ "$demo" = 1 ]; then
    sim_root=$(mktemp -d "${TMPDIR:-/tmp}/mervix-demo.XXXXXX")
    # The simulator runs until its control input closes: the FIFO's write end
    # stays open on fd 9 while the updater runs.
    mkfifo "$sim_root/control"
    "$builds/release/tools/mervix-sim/mervix-sim" --root "$sim_root" \
        --version "${MERVIX_DEMO_VERSION:-3.30}" \
        <"$sim_root/control" >"$sim_root/answers" &
    sim_pid=$!
    exec 9>"$sim_root/control"
    device_stop() {
        exec 9>&- 2>/dev/null || true
        if [ -n "${sim_pid:-}" ]; then
            wait "$sim_pid" 2>/dev/null || true
            sim_pid=""
        fi
        rm -rf "$sim_root"
    }
    tries=0
    until grep -q '^ready' "$sim_root/answers" 2>/dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ] || ! kill -0 "$sim_pid" 2>/dev/null; then
            echo "The simulated device did not start." >&2
            exit 1
        fi
        sleep 0.1
    done
    echo "Simulated MERVIX v${MERVIX_DEMO_VERSION:-3.30} on /dev/ttyACM0 (root $sim_root)."
    export MERVIX_SYSROOT="$sim_root"
fi
# -------------------------------------------------------------------------

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$updater" "$@"
    exit 0
fi

# ---- No display: the command-line tool ------------------------------------
# The same check and update run through mervix-update in this terminal: the
# simulated device's status, the update with its progress bar, the status
# again. A real device is only looked at; updating it stays a deliberate
# command. Arguments (/DOWNGRADE) go to the update.
tool="$builds/release/src/cli/mervix-update"
run_tool() {
    echo "\$ mervix-update $*"
    code=0
    "$tool" "$@" || code=$?
    echo "(exit code $code)"
    echo
}
echo "No display: running through the command-line tool."
echo
run_tool status
if [ "$demo" = 1 ]; then
    run_tool update "$@"
    run_tool status
else
    echo "To update the attached device: $tool update"
fi
