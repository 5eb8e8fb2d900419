#!/bin/sh
# Builds the Windows installer mervix-updater-<version>-x64.msi with wixl from
# the executables of the Windows build (build/windows, built first when they
# are missing), signing the executables and the installer when a key is given.
# Prints the installer's path on its last line.
#
# Usage: package-windows.sh [--build DIR] [--output DIR]
#   --build DIR    the Windows build tree (default: build/windows)
#   --output DIR   where the installer goes (default: the build tree's package/)
#
# Environment:
#   MERVIX_SIGN_PKCS12         a PKCS#12 file holding the signing key and its certificate
#   MERVIX_SIGN_PASSWORD_FILE  a file holding that file's password
#   MERVIX_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server (optional; without
#                              one the signatures carry no time stamp)
#   MERVIX_MSI_REVISION        the installer version's third number (default 0):
#                              a package of the same executables made again
#                              takes a higher one, so that it replaces the
#                              one installed
# The version's first two numbers are those of the executables' version
# records: the carried firmware's version.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
scripts="$root/scripts"
builds="${MERVIX_BUILD_ROOT:-$root/build}"
dir="$builds/windows"
output=""

while [ $# -gt 0 ]; do
    case "$1" in
        --build) dir=$2; shift 2 ;;
        --output) output=$2; shift 2 ;;
        *) echo "usage: package-windows.sh [--build DIR] [--output DIR]" >&2; exit 64 ;;
    esac
done
output="${output:-$dir/package}"

"$scripts/setup.sh"
. "$scripts/invoking-user.sh"
user=$(invoking_user)
if [ -n "$user" ]; then
    as_invoking_user "$user" "$root" "$builds" "$0" --build "$dir" --output "$output"
    exit
fi

# Both signing variables or neither: half a key must not pass for no key.
pkcs12="${MERVIX_SIGN_PKCS12:-}"
password="${MERVIX_SIGN_PASSWORD_FILE:-}"
timestamp="${MERVIX_SIGN_TIMESTAMP_URL:-}"
if [ -n "$pkcs12" ] || [ -n "$password" ]; then
    if [ -z "$pkcs12" ] || [ -z "$password" ]; then
        echo "Signing needs both MERVIX_SIGN_PKCS12 and MERVIX_SIGN_PASSWORD_FILE; only one is set." >&2
        exit 1
    fi
    for file in "$pkcs12" "$password"; do
        if [ ! -r "$file" ]; then
            echo "Cannot read $file, named for signing." >&2
            exit 1
        fi
    done
fi

revision="${MERVIX_MSI_REVISION:-0}"
case "$revision" in
    '' | *[!0-9]* | 0?*)
        echo "MERVIX_MSI_REVISION must be a number without leading zeros, got '$revision'." >&2
        exit 1
        ;;
esac
# An installer version's third number is at most 65535.
if [ "${#revision}" -gt 5 ] || [ "$revision" -gt 65535 ]; then
    echo "MERVIX_MSI_REVISION must be at most 65535, got $revision." >&2
    exit 1
fi

if [ ! -f "$dir/CMakeCache.txt" ]; then
    echo "== Windows cross-build ($dir)"
    # Build-time generators run through Wine.
    cmake -S "$root" -B "$dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DMERVIX_BUILD_GUI=OFF
fi
cmake --build "$dir" -j "${MERVIX_JOBS:-$(nproc)}" --target mervix-updater mervix-update

version="$(cat "$dir/windows-version.txt").$revision"
mkdir -p "$output"
output=$(cd "$output" && pwd)
msi="$output/mervix-updater-$version-x64.msi"

# wixl takes the files from the folder it runs in: the executables are copied
# there, and signed there, so the build tree's stay as the linker made them.
stage=$(mktemp -d "$output/stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cp "$dir/mervix-updater.exe" "$dir/src/cli/mervix-update.exe" \
    "$root/resources/windows/mervix-updater.ico" "$stage/"

sign() {
    # Without a time stamp a signature is valid only while the certificate is.
    osslsigncode sign -pkcs12 "$pkcs12" -readpass "$password" -h sha256 \
        -n "MERVIX Updater" -i https://mervix.org/updater \
        ${timestamp:+-ts "$timestamp"} -in "$1" -out "$1.signed" >/dev/null
    mv "$1.signed" "$1"
    echo "Signed $(basename "$1")"
}

echo "== Windows installer $version"
if [ -n "$pkcs12" ]; then
    sign "$stage/mervix-updater.exe"
    sign "$stage/mervix-update.exe"
fi
rm -f "$msi"
(cd "$stage" && wixl -a x64 -D Version="$version" -o "$msi" \
    "$root/packaging/windows/mervix-updater.wxs")
if [ -n "$pkcs12" ]; then
    sign "$msi"
else
    echo "Unsigned: set MERVIX_SIGN_PKCS12 and MERVIX_SIGN_PASSWORD_FILE to sign the executables and the installer."
fi
echo "$msi"
