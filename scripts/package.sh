#!/bin/sh
# Builds the Debian package from a release build in build/package and checks
# it: lintian reports no error, and the menu entry and the AppStream metadata
# validate. Prints the package's path on its last line.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
scripts="$root/scripts"
# Build trees live under build/ unless MERVIX_BUILD_ROOT names another place.
builds="${MERVIX_BUILD_ROOT:-$root/build}"
dir="$builds/package"

"$scripts/setup.sh"
. "$scripts/invoking-user.sh"
user=$(invoking_user)
if [ -n "$user" ]; then
    as_invoking_user "$user" "$root" "$builds" "$0" "$@"
    exit
fi

echo "== release build for the package ($dir)"
# Debian's usual compiler and linker flags, with every hardening feature;
# without debugging information, which the package strips anyway.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g
MERVIX_BUILD_TYPE=Release "$scripts/build.sh" "$dir" -DMERVIX_BUILD_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
rm -rf "$dir/package"
(cd "$dir" && cpack -G DEB)
deb=$(ls "$dir"/package/mervix-updater_*.deb)

echo "== checking $deb"
desktop-file-validate "$root/packaging/org.mervix.Updater.desktop"
appstreamcli validate --no-net "$dir/packaging/staged/org.mervix.Updater.metainfo.xml"
# Errors fail; warnings are shown. lintian prefers not to run as root.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "$deb"
