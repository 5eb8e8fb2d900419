#!/bin/sh
# Builds everything and runs every test: a normal build with warnings as
# errors, then the same suite under AddressSanitizer + UndefinedBehaviorSanitizer,
# then the Windows cross-build checks when that script is present. A failing
# suite does not stop the later ones; the exit status says whether all passed.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
scripts="$root/scripts"
# Build trees live under build/ unless MERVIX_BUILD_ROOT names another place.
builds="${MERVIX_BUILD_ROOT:-$root/build}"

"$scripts/setup.sh"

export QT_QPA_PLATFORM=offscreen
jobs="${MERVIX_TEST_JOBS:-1}"
warnings="-DMERVIX_WERROR=ON"

echo "== normal build (warnings are errors)"
# shellcheck disable=SC2086
"$scripts/build.sh" "$builds/test" $warnings
failed=""
(cd "$builds/test" && ctest --output-on-failure -j "$jobs") || failed="$failed normal"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
# The sanitizers' instrumentation makes GCC's maybe-uninitialized analysis
# report values it can no longer follow (std::variant, std::optional); that
# one warning stays a warning in this build only. The normal build above keeps
# every warning an error.
# shellcheck disable=SC2086
"$scripts/build.sh" "$builds/asan" $warnings -DMERVIX_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS=-Wno-error=maybe-uninitialized
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if [ -f "$scripts/lsan-suppressions.txt" ]; then
    export LSAN_OPTIONS="suppressions=$scripts/lsan-suppressions.txt:print_suppressions=0"
fi
(cd "$builds/asan" && ctest --output-on-failure -j "$jobs") || failed="$failed sanitizer"

if [ -f "$scripts/test-windows.sh" ]; then
    echo "== Windows build checks"
    bash "$scripts/test-windows.sh" || failed="$failed windows"
fi

if [ -n "$failed" ]; then
    echo "Failed suites:$failed" >&2
    exit 1
fi
echo "All tests passed."
