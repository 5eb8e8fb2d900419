#!/bin/sh
# Builds everything and runs every test: a normal build with warnings as
# errors and its suite, the same suite under AddressSanitizer +
# UndefinedBehaviorSanitizer, the Windows cross-build checks when that script
# is present, and the Debian package (built, checked, installed, run and
# purged).
#
# The suites mostly wait on the simulated device, so after the first build
# they run side by side with one another and with the other builds, which run
# at a lower priority so that the tests keep the processor when they need it.
# Tests labelled "timing" (their subject is how long something takes) run at
# the end, one at a time, with nothing else of this run beside them. Each
# stage's output is shown when it ends, with its time:
#   == stage: normal tests … 212 s
# A failing suite does not stop the others; the exit status says whether all
# passed. MERVIX_TEST_JOBS sets how many tests of a suite run at once.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
scripts="$root/scripts"
# Build trees live under build/ unless MERVIX_BUILD_ROOT names another place.
builds="${MERVIX_BUILD_ROOT:-$root/build}"
run_start=$(date +%s)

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
    start=$(date +%s)
    for deb in "$builds"/package/package/mervix-updater_*.deb; do
        if [ -f "$deb" ]; then
            "$scripts/check-package-install.sh" "$deb" || code=1
        else
            echo "No package was built." >&2
            code=1
        fi
    done
    echo "== stage: Debian package install, run, purge … $(($(date +%s) - start)) s"
    echo "== stage: whole run … $(($(date +%s) - run_start)) s"
    if [ "$code" -eq 0 ]; then echo "All tests passed."; else echo "Some checks failed." >&2; fi
    exit "$code"
fi

export QT_QPA_PLATFORM=offscreen
# Most tests wait on the simulated device; twice as many as the processors
# shared between two suites keep them busy.
jobs="${MERVIX_TEST_JOBS:-8}"
warnings="-DMERVIX_WERROR=ON"
logs="$builds/test-logs"
rm -rf "$logs"
mkdir -p "$logs"
failed=""

# stage NAME COMMAND...: one stage of the run, its output in $logs/NAME.log
# and its result and seconds in $logs/NAME.result.
stage() {
    stage_name=$1
    shift
    stage_start=$(date +%s)
    if "$@" >"$logs/$stage_name.log" 2>&1; then stage_result=passed; else stage_result=failed; fi
    echo "$stage_result $(($(date +%s) - stage_start))" >"$logs/$stage_name.result"
}

# report NAME TITLE: a finished stage's output, time and result.
report() {
    cat "$logs/$1.log"
    result=failed
    seconds="?"
    if [ -f "$logs/$1.result" ]; then read -r result seconds <"$logs/$1.result"; fi
    if [ "$result" = passed ]; then
        echo "== stage: $2 … $seconds s"
    else
        echo "== stage: $2 … $seconds s, FAILED" >&2
        failed="$failed $1"
    fi
}

# The sanitizers' settings, for the sanitizer build's tests only.
sanitizer_environment() {
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    if [ -f "$scripts/lsan-suppressions.txt" ]; then
        export LSAN_OPTIONS="suppressions=$scripts/lsan-suppressions.txt:print_suppressions=0"
    fi
}

# suite TREE: the tests of a build tree that may run side by side.
suite() {
    (cd "$1" && ctest --output-on-failure -j "$jobs" -LE '^timing$')
}

# timing_suite TREE: the tests labelled "timing", one at a time.
timing_suite() {
    (cd "$1" && ctest --output-on-failure -j 1 -L '^timing$' --no-tests=ignore)
}

normal_build() {
    # shellcheck disable=SC2086
    "$scripts/build.sh" "$builds/test" $warnings
}

sanitizer_build_and_tests() {
    # The sanitizers' instrumentation makes GCC's maybe-uninitialized
    # analysis report values it can no longer follow (std::variant,
    # std::optional); that one warning stays a warning in this build only.
    # The normal build keeps every warning an error. The benchmarks are run
    # by hand from the normal build and left out here.
    # shellcheck disable=SC2086
    nice -n 10 "$scripts/build.sh" "$builds/asan" $warnings -DMERVIX_SANITIZE=ON \
        -DMERVIX_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS=-Wno-error=maybe-uninitialized || return 1
    sanitizer_environment
    suite "$builds/asan"
}

# The readers of outside files under libFuzzer with AddressSanitizer (a Clang
# build of the fuzz targets alone), each for a bounded time from its seeds.
fuzz_build_and_runs() {
    nice -n 10 cmake -S "$root" -B "$builds/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ -DMERVIX_FUZZER=ON -DMERVIX_BUILD_GUI=OFF \
        -DMERVIX_BUILD_BENCHMARKS=OFF >/dev/null || return 1
    nice -n 10 cmake --build "$builds/fuzz" -j "${MERVIX_JOBS:-$(nproc)}" --target package_fuzzers ||
        return 1
    (cd "$builds/fuzz" && ctest --output-on-failure -j "$jobs" -L '^fuzz$')
}

package_and_check() {
    nice -n 10 sh "$scripts/package.sh" || return 1
    if [ "${MERVIX_PACKAGE_INSTALL:-now}" = now ]; then
        "$scripts/check-package-install.sh" "$builds"/package/package/mervix-updater_*.deb
    fi
}

windows_checks() {
    MERVIX_BUILD_NICE=10 bash "$scripts/test-windows.sh"
}

timing_tests() {
    code=0
    echo "-- $builds/test"
    timing_suite "$builds/test" || code=1
    if [ -d "$builds/asan" ]; then
        echo "-- $builds/asan"
        (sanitizer_environment && timing_suite "$builds/asan") || code=1
    fi
    return "$code"
}

echo "== normal build (warnings are errors)"
stage normal-build normal_build
report normal-build "normal build"
case $failed in
*normal-build*)
    echo "Failed suites:$failed" >&2
    exit 1
    ;;
esac

echo "== side by side: normal tests, sanitizer build and tests, Windows build and tests, Debian package, fuzzers"
stage normal-tests suite "$builds/test" &
normal_tests=$!
stage sanitizer sanitizer_build_and_tests &
sanitizer=$!
if [ -f "$scripts/test-windows.sh" ]; then
    stage windows windows_checks &
    windows=$!
fi
stage package package_and_check &
package=$!
stage fuzz fuzz_build_and_runs &
fuzz=$!

wait "$normal_tests" || true
report normal-tests "normal tests"
wait "$package" || true
report package "Debian package"
wait "$fuzz" || true
report fuzz "readers under libFuzzer"
wait "$sanitizer" || true
report sanitizer "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
if [ -n "${windows:-}" ]; then
    wait "$windows" || true
    report windows "Windows build and tests"
fi

echo "== tests labelled timing, one at a time"
stage timing timing_tests
report timing "timing tests"

echo "== stage: whole run as $(id -un) … $(($(date +%s) - run_start)) s"
if [ -n "$failed" ]; then
    echo "Failed suites:$failed" >&2
    exit 1
fi
if [ "${MERVIX_PACKAGE_INSTALL:-now}" = now ]; then
    echo "All tests passed."
else
    echo "All suites passed; the package's installation check follows."
fi
