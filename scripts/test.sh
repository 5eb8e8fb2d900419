#!/bin/sh
# Builds everything and runs every test: a normal build with warnings as
# errors, then the same suite under AddressSanitizer + UndefinedBehaviorSanitizer,
# then the Windows cross-build checks when that script is present, then the
# Debian package (built, checked, installed, run and purged). A failing suite
# does not stop the later ones; the exit status says whether all passed.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
scripts="$root/scripts"
# Build trees live under build/ unless MERVIX_BUILD_ROOT names another place.
builds="${MERVIX_BUILD_ROOT:-$root/build}"

"$scripts/setup.sh"
# Under sudo, the builds and the suites run as the user who called sudo; root
# is kept for the one step that needs it, installing the package and
# removing it again.
. "$scripts/invoking-user.sh"
user=$(invoking_user)
if [ -n "$user" ]; then
    code=0
    export MERVIX_PACKAGE_INSTALL=later
    as_invoking_user "$user" "$root" "$builds" \
        sh "$scripts/test.sh" "$@" || code=$?
    echo "== Debian package: install, run, purge"
    for deb in "$builds"/package/package/mervix-updater_*.deb; do
        if [ -f "$deb" ]; then
            "$scripts/check-package-install.sh" "$deb" || code=1
        else
            echo "No package was built." >&2
            code=1
        fi
    done
    if [ "$code" -eq 0 ]; then echo "All tests passed."; else echo "Some checks failed." >&2; fi
    exit "$code"
fi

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

echo "== Debian package"
# Built as a release without tests, checked with lintian, desktop-file-validate
# and appstreamcli, then installed, run and purged (as root; a parent running
# as root does that when this runs as the user under sudo).
if sh "$scripts/package.sh"; then
    if [ "${MERVIX_PACKAGE_INSTALL:-now}" = now ]; then
        "$scripts/check-package-install.sh" "$builds"/package/package/mervix-updater_*.deb ||
            failed="$failed package-install"
    fi
else
    failed="$failed package"
fi

if [ -n "$failed" ]; then
    echo "Failed suites:$failed" >&2
    exit 1
fi
if [ "${MERVIX_PACKAGE_INSTALL:-now}" = now ]; then
    echo "All tests passed."
else
    echo "All suites passed; the package's installation check follows."
fi
