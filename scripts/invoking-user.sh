# Sourced by run.sh, test.sh and package.sh. Root is for installing packages
# only: started through sudo, the scripts build, test and start the window as
# the user who called sudo ($SUDO_USER), so nothing in the clone ends up
# owned by root. Started as root without sudo (CI, a container), they stay
# root.

# The user to drop to: set when running as root under another user's sudo.
invoking_user() {
    if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
        echo "$SUDO_USER"
    fi
}

# as_invoking_user USER CLONE BUILDS COMMAND...: runs COMMAND as USER with
# USER's home, keeping the rest of the environment (DISPLAY, XAUTHORITY,
# MERVIX_*). The build trees under BUILDS that an earlier run as root left
# behind go back to USER first, and so does the clone's own build/ directory
# (CLONE is the clone).
as_invoking_user() {
    user=$1
    clone=$2
    builds=$3
    shift 3
    group=$(id -gn "$user")
    if [ -d "$clone/build" ] && [ "$(stat -c %u "$clone/build")" -eq 0 ]; then
        chown "$user:$group" "$clone/build"
    fi
    for tree in "$builds"/release "$builds"/test "$builds"/asan \
        "$builds"/windows "$builds"/package "$builds"/screenshot; do
        [ -d "$tree" ] || continue
        if [ -n "$(find "$tree" -xdev -user 0 -print -quit)" ]; then
            echo "Giving $tree back to $user (an earlier run built it as root)."
            find "$tree" -xdev -user 0 -exec chown -h "$user:$group" {} +
        fi
    done
    parent=$builds
    [ -d "$parent" ] || parent=$(dirname "$builds")
    if ! runuser -u "$user" -- test -w "$parent"; then
        echo "$user cannot write $parent, where the build trees go." >&2
        echo "Set MERVIX_BUILD_ROOT to a directory $user can write, or run as $user." >&2
        exit 1
    fi
    runuser -u "$user" -- "$@"
}
