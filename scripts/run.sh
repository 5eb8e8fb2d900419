#!/bin/sh
# Builds the updater and starts it. Without a display it runs under a virtual
# X server (xvfb-run), which is enough to see that it starts and keeps going.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
scripts="$root/scripts"
# Build trees live under build/ unless MERVIX_BUILD_ROOT names another place.
builds="${MERVIX_BUILD_ROOT:-$root/build}"

"$scripts/setup.sh"
"$scripts/build.sh" "$builds/release"

updater="$builds/release/src/app/mervix-updater"

# ---- Device -------------------------------------------------------------
# Which device the updater talks to. With nothing set up here it looks for a
# real device on this machine. A simulated device is started in this section
# and announced through MERVIX_SYSROOT (the tree the updater reads instead of
# /sys and /dev); its cleanup goes into device_stop.
device_stop() { :; }
# device_stop must be safe to call twice (on a signal and then on exit).
trap device_stop EXIT
trap "exit 130" INT TERM
# -------------------------------------------------------------------------

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$updater" "$@"
else
    echo "No display: running under xvfb-run (close with Ctrl+C)."
    xvfb-run -a "$updater" "$@"
fi
