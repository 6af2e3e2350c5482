# shellcheck shell=bash
# Shared by the scripts: installs the Debian packages the project needs and builds it.
# Sourced, not run. Settings from the environment:
#   ZUBREL_BUILD_DIR    build folder (default: build beside this folder)
#   ZUBREL_BUILD_TYPE   CMake build type (default: Release)
#   ZUBREL_CMAKE_ARGS   more arguments for CMake, e.g. "-DZUBREL_WERROR=ON"
#   ZUBREL_CXX_FLAGS    extra compiler flags, given to CMake as CMAKE_CXX_FLAGS
#   ZUBREL_JOBS         parallel build and test jobs (default: the number of processors)

zubrel_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
zubrel_build_dir=${ZUBREL_BUILD_DIR:-$zubrel_root/build}

# Compiler and build tools, SQLite, the test and benchmark libraries, Qt 6 Widgets (with the
# OpenGL headers its CMake files ask for), an X server and screenshots for the end-to-end tests,
# clang with libFuzzer for the fuzz targets, fonts for the screen (the shell prefers DejaVu Sans
# Condensed), python3 for bench/run.
zubrel_packages=(
    build-essential cmake ninja-build pkg-config
    libsqlite3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev
    xvfb xauth imagemagick fonts-dejavu-core fonts-dejavu-extra
    clang-14 libclang-rt-14-dev
    python3
)

# Installs what is missing of the given packages (default: all of the above); idempotent.
zubrel_install_packages() {
    local wanted=("$@")
    if [ ${#wanted[@]} -eq 0 ]; then
        wanted=("${zubrel_packages[@]}")
    fi
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "setup: not a Debian system; install these yourself: ${wanted[*]}" >&2
        return 0
    fi
    local missing=() package
    for package in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "setup: need root (or sudo) to install: ${missing[*]}" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    echo "setup: installing ${missing[*]}"
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"
}

# Configures the project in $zubrel_build_dir and builds the given targets (default: all).
zubrel_build() {
    local targets=()
    if [ $# -gt 0 ]; then
        targets=(--target "$@")
    fi
    local cmake_args=()
    # shellcheck disable=SC2206  # ZUBREL_CMAKE_ARGS is a list of words on purpose
    cmake_args=(${ZUBREL_CMAKE_ARGS:-})
    if [ -n "${ZUBREL_CXX_FLAGS:-}" ]; then
        cmake_args+=("-DCMAKE_CXX_FLAGS=$ZUBREL_CXX_FLAGS")
    fi
    cmake -S "$zubrel_root" -B "$zubrel_build_dir" -G Ninja \
        -DCMAKE_BUILD_TYPE="${ZUBREL_BUILD_TYPE:-Release}" "${cmake_args[@]}"
    cmake --build "$zubrel_build_dir" -j "${ZUBREL_JOBS:-$(nproc)}" "${targets[@]}"
}

# The built executable of that name, or nothing.
zubrel_find_executable() {
    find "$zubrel_build_dir" -name CMakeFiles -prune -o -type f -name "$1" -perm -u+x -print \
        | head -n 1
}
