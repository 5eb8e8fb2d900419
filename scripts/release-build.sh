# shellcheck shell=sh disable=SC2154
# Sourced by package.sh and test.sh: the release build the package is made
# from, with Debian's usual compiler and linker flags and every hardening
# feature, without debugging information (the package strips it anyway).
# test.sh builds its test tree this way too, so that the package is packed
# from the very tree the suite ran against instead of from a second build.

# release_build DIR [extra cmake -D options...]; needs $scripts.
release_build() (
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g
    case $1 in
    /*) dir=$1 ;;
    *) dir="$(pwd)/$1" ;;
    esac
    shift
    # dpkg-buildflags maps the current directory away in the debugging
    # paths; from the clone's root the flags, and so the tree, stay the same
    # wherever the script was started.
    cd "$scripts/.." || exit
    MERVIX_BUILD_TYPE=Release "$scripts/build.sh" "$dir" \
        -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
        -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "$@"
)
