#!/usr/bin/env bash
# Cross-builds the Windows executables with MinGW-w64 (the native window
# mervix-updater.exe, the command-line tool, the Windows tests) and runs the
# Windows tests under Wine. Wine runs on a virtual display of its own (Xvfb,
# no window manager) in a throw-away prefix inside the build tree, with one
# long-lived wineserver whose output goes to wineserver.log. Wine is up before
# the build because build-time generators run through it too.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
scripts="$root/scripts"
builds="${MERVIX_BUILD_ROOT:-$root/build}"
dir="$builds/windows"

"$scripts/setup.sh"

echo "== Wine prefix $dir/wineprefix"
export WINEPREFIX="$dir/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko download prompts.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"

# A virtual display for the window tests; every Wine program of the run uses
# it, so Wine's desktop process starts on it whichever program comes first.
# Xvfb takes the first free display number itself and writes it once it
# accepts connections, so two runs side by side never pick the same one.
: >"$dir/xvfb-display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/xvfb-display" >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 600); do
    [ -s "$dir/xvfb-display" ] && break
    sleep 0.1
done
display=$(head -n 1 "$dir/xvfb-display")
if [ -z "$display" ]; then
    echo "Xvfb did not start; see $dir/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$display"

log="$dir/wineserver.log"
wineserver -k >/dev/null 2>&1 || true
wineserver -f -p >"$log" 2>&1 &
wineserver_pid=$!
keepalive="$dir/wine-keepalive"
stop_wine() {
    exec 3>&- 2>/dev/null || true
    wineserver -k >/dev/null 2>&1 || true
    wait "$wineserver_pid" 2>/dev/null || true
    rm -f "$keepalive"
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
}
trap stop_wine EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >>"$log" 2>&1
fi
# Windows are unmanaged (without a window manager Wine would wait about a
# second for every hidden window), and the prefix has the fonts the window is
# designed with: Wine does not look into its own fonts directory for them.
if ! grep -q '^"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$log" 2>&1
fi
fonts="$WINEPREFIX/drive_c/windows/Fonts"
for font in tahoma.ttf tahomabd.ttf marlett.ttf; do
    if [ ! -f "$fonts/$font" ] && [ -f "/usr/share/wine/fonts/$font" ]; then
        cp "/usr/share/wine/fonts/$font" "$fonts/"
    fi
done
# Wine's services (services.exe, plugplay, ...) run while any Wine program
# runs, and inherit the output of the program that starts them. One program
# waiting on a pipe for the whole job keeps them up with their output in the
# log; else a program run by the build would start them holding the build
# tool's pipe, and the build would wait for them forever.
rm -f "$keepalive"
mkfifo "$keepalive"
wine cmd.exe /c "set /p keep=" <"$keepalive" >>"$log" 2>&1 &
exec 3>"$keepalive"

# The end-to-end test talks to the simulated device of the Linux build.
simulator="$builds/test/tools/mervix-sim/mervix-sim"
if [ ! -x "$simulator" ]; then
    echo "No Linux build of the simulated device at $simulator: the end-to-end test under Wine is left out."
    simulator=""
fi

echo "== Windows cross-build"
# -O2 as in the Linux builds, without debug information (smaller, faster
# static links). The window lands at $dir/mervix-updater.exe; the build
# prints its size.
cmake -S "$root" -B "$dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DMERVIX_BUILD_GUI=OFF -DMERVIX_WERROR=ON -DMERVIX_HOST_SIMULATOR="$simulator"
# MERVIX_BUILD_NICE lowers the build's priority (test.sh builds this while
# other suites run).
nice -n "${MERVIX_BUILD_NICE:-0}" cmake --build "$dir" -j "${MERVIX_JOBS:-$(nproc)}"

echo "== Windows tests under Wine"
(cd "$dir" && ctest --output-on-failure -j 1)
