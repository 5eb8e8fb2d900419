#!/usr/bin/env bash
# Cross-builds the Windows executables with MinGW-w64 (Qt-free: library,
# command-line tool, Windows tests) and runs the Windows tests under Wine.
# Wine runs without a display in a throw-away prefix inside the build tree,
# with one long-lived wineserver whose output goes to wineserver.log. Wine is
# up before the build because build-time generators run through it too.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
scripts="$root/scripts"
builds="${MERVIX_BUILD_ROOT:-$root/build}"
dir="$builds/windows"

"$scripts/setup.sh"

echo "== Wine prefix $dir/wineprefix"
export WINEPREFIX="$dir/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko download prompts; no display.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"

wineserver -k >/dev/null 2>&1 || true
wineserver -f -p >"$dir/wineserver.log" 2>&1 &
wineserver_pid=$!
stop_wine() {
    wineserver -k >/dev/null 2>&1 || true
    wait "$wineserver_pid" 2>/dev/null || true
}
trap stop_wine EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >>"$dir/wineserver.log" 2>&1
fi

echo "== Windows cross-build"
cmake -S "$root" -B "$dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE="${MERVIX_BUILD_TYPE:-RelWithDebInfo}" \
    -DMERVIX_BUILD_GUI=OFF -DMERVIX_WERROR=ON
cmake --build "$dir" -j "${MERVIX_JOBS:-$(nproc)}"

echo "== Windows tests under Wine"
(cd "$dir" && ctest --output-on-failure -j 1)
