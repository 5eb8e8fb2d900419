#!/bin/sh
# Configures (once) and builds one build tree with Ninja.
# Usage: build.sh <build-dir> [extra cmake -D options...]
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift

cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${MERVIX_BUILD_TYPE:-RelWithDebInfo}" "$@"
cmake --build "$dir" -j "${MERVIX_JOBS:-$(nproc)}"
