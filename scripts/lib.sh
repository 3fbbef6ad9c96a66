# Shared by scripts/demo and scripts/test: install what is missing, then build.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${QUIB_BUILD:-$ROOT/build}

# Debian 12 packages the build and the tests need.
QUIB_PACKAGES="cmake make g++ qt6-base-dev qt6-serialport-dev libgl-dev desktop-file-utils appstream dpkg-dev file systemd dbus-daemon dbus-user-session util-linux xvfb xauth"

quib_install() {
    missing=""
    for p in $QUIB_PACKAGES "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "Installing:$missing"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
}

quib_build() {
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=${QUIB_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
    # Quiet unless something fails: the output that matters is the program's.
    if ! cmake --build "$BUILD" -j"$(nproc)" >"$BUILD/build.log" 2>&1; then
        cat "$BUILD/build.log"
        return 1
    fi
}
