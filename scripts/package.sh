#!/bin/sh
# Builds the Debian package from a release build in build/package and checks
# it: lintian reports no error, and the menu entry and the AppStream metadata
# validate. Prints the package's path on its last line.
# Usage: package.sh [--tree <build dir>]
# With --tree, packs that tree instead, built already with release_build
# (scripts/release-build.sh) as test.sh builds its test tree; the package
# then lands in <build dir>/package.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
scripts="$root/scripts"
# Build trees live under build/ unless MERVIX_BUILD_ROOT names another place.
builds="${MERVIX_BUILD_ROOT:-$root/build}"
dir="$builds/package"
built=""
if [ "${1:-}" = --tree ]; then
    dir=$2
    built=yes
fi

"$scripts/setup.sh"
. "$scripts/invoking-user.sh"
user=$(invoking_user)
if [ -n "$user" ]; then
    as_invoking_user "$user" "$root" "$builds" "$0" "$@"
    exit
fi

if [ -z "$built" ]; then
    echo "== release build for the package ($dir)"
    . "$scripts/release-build.sh"
    release_build "$dir" -DMERVIX_BUILD_TESTS=OFF
fi
rm -rf "$dir/package"
(cd "$dir" && cpack -G DEB)
deb=$(ls "$dir"/package/mervix-updater_*.deb)

echo "== checking $deb"
desktop-file-validate "$root/packaging/org.mervix.Updater.desktop"
appstreamcli validate --no-net "$dir/packaging/staged/org.mervix.Updater.metainfo.xml"
# Errors fail; warnings are shown. lintian prefers not to run as root.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "$deb"
