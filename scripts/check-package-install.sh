#!/bin/sh
# Installs the Debian package with apt-get, runs mervix-update from /usr/bin,
# removes the package with --purge and checks that none of its files and
# none of its own directories are left. Needs root (through sudo when not
# root). A mervix-updater package already installed on this machine is left
# alone: the check is then skipped.
# Usage: check-package-install.sh <package.deb>
set -eu

deb=$1
case $deb in
/*) ;;
*) deb="$(pwd)/$deb" ;;
esac
if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi
# Runs on one machine side by side take turns here: one run's purge must not
# meet another's installation of the same package.
if [ -z "${MERVIX_PACKAGE_CHECK_TURN:-}" ]; then
    exec $as_root env MERVIX_PACKAGE_CHECK_TURN=1 flock /run/lock/mervix-package-check "$0" "$deb"
fi
# Another apt-get on the machine (a second run, an upgrade) holds the dpkg
# lock for a while; wait for it rather than fail.
apt_get() {
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o Dpkg::Use-Pty=0 \
        -o DPkg::Lock::Timeout=600 "$@"
}
installed() {
    dpkg-query -W -f='${db:Status-Abbrev}' mervix-updater 2>/dev/null | grep -q '^.[ic]'
}

if installed; then
    echo "mervix-updater is installed on this machine; its installation check is left out."
    exit 0
fi

# The package's files and directories, as absolute paths.
contents=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^/\?$')

echo "== installing $deb"
apt_get install --no-install-recommends "$deb"
failed=""
for path in $contents; do
    [ -e "$path" ] || failed="$failed missing:$path"
done
echo "\$ /usr/bin/mervix-update --version"
/usr/bin/mervix-update --version || failed="$failed mervix-update--version"

echo "== removing mervix-updater with --purge"
apt_get remove --purge mervix-updater
if installed; then
    failed="$failed still-installed"
fi
for path in $contents; do
    if [ -d "$path" ] && [ ! -L "$path" ]; then
        # A directory stays when it holds other files or another package
        # owns it too; an empty one of nobody's is a leftover.
        if [ -z "$(ls -A "$path")" ] && ! dpkg-query -S "$path" >/dev/null 2>&1; then
            failed="$failed left:$path/"
        fi
    elif [ -e "$path" ] || [ -L "$path" ]; then
        failed="$failed left:$path"
    fi
done

if [ -n "$failed" ]; then
    echo "The package's installation check failed:" >&2
    for item in $failed; do echo "  $item" >&2; done
    exit 1
fi
echo "Installed, ran and purged without leftovers."
