#!/usr/bin/env bash
# One entry point for building, running and testing trnetcfg on Debian 12.
#   ./build.sh run              install what is missing, build, start the tool
#   ./build.sh test             install what is missing, build with sanitizers, run every test
#   ./build.sh bench            build optimised, run the benchmarks in a private network
#   ./build.sh fuzz [S]         run every fuzz target for S seconds (default 60)
#   ./build.sh demo [N]         the tool and simulated devices (N of them) in a private network
#   ./build.sh install [PREFIX] build and install the tool and its companions (default /usr/local)
#   ./build.sh package          build the Debian package into build/packages/
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build clang libclang-rt-14-dev libwxgtk3.2-dev libgtest-dev
          libboost-dev nlohmann-json3-dev libcli11-dev libcsv-dev wx3.2-i18n xvfb xauth iproute2
          util-linux dpkg-dev)
BUILD_ROOT=${BUILD_ROOT:-build}

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
}

# Optimised build of the given targets (all when none is given).
build_release() {
    cmake -S . -B "$BUILD_ROOT/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD_ROOT/release" ${1:+--target "$@"}
}

# What is installed and packaged, built on its own without the tests and
# benchmarks, optimised and with Debian's hardening flags.
build_dist() {
    local flags=(env DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get)
    # CMake reads no CPPFLAGS: the preprocessor's flags go with the compiler's.
    CXXFLAGS="$("${flags[@]}" CXXFLAGS) $("${flags[@]}" CPPFLAGS)" \
    LDFLAGS="$("${flags[@]}" LDFLAGS)" \
        cmake -S . -B "$BUILD_ROOT/dist" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTRNETCFG_TESTS=OFF >/dev/null
    cmake --build "$BUILD_ROOT/dist"
}

# Clang, so that the fuzz targets build beside the tests; warnings are errors
# and everything runs under AddressSanitizer and UndefinedBehaviorSanitizer.
build_test() {
    CC=clang CXX=clang++ cmake -S . -B "$BUILD_ROOT/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DTRNETCFG_SANITIZE=ON -DTRNETCFG_WERROR=ON -DTRNETCFG_FUZZ=ON >/dev/null
    cmake --build "$BUILD_ROOT/test"
}

case "${1:-}" in
run)
    install_missing
    build_release trnetcfg
    exec "$BUILD_ROOT/release/app/trnetcfg"
    ;;
test)
    install_missing
    build_test
    exec ctest --test-dir "$BUILD_ROOT/test" --output-on-failure -j"$(nproc)"
    ;;
bench)
    install_missing
    benches=()
    for source in bench/bench_*.cpp; do benches+=("$(basename "$source" .cpp)"); done
    # Each benchmark target depends on the programs it starts.
    build_release "${benches[@]}"
    for bench in "${benches[@]}"; do
        # The lock-step uploads run on one processor with every process they
        # start: an exchange between two processors swings with where the
        # scheduler puts its two ends. (bench_gui_firmware holds itself and
        # its simulator to one processor and leaves the X server free.)
        pin=()
        [ "$bench" = bench_firmware ] && pin=(taskset -c 0)
        case "$bench" in
        bench_gui_*)
            NO_AT_BRIDGE=1 GDK_BACKEND=x11 \
                "${pin[@]}" tools/testnet xvfb-run -a "$BUILD_ROOT/release/bench/$bench" ;;
        *)
            "${pin[@]}" tools/testnet "$BUILD_ROOT/release/bench/$bench" ;;
        esac
    done
    ;;
fuzz)
    install_missing
    build_test
    # New inputs and any crash files go to the build tree; the seeds are only read.
    mkdir -p "$BUILD_ROOT/fuzz-artifacts"
    for f in "$BUILD_ROOT"/test/fuzz/fuzz_*; do
        [ -f "$f" ] && [ -x "$f" ] || continue
        name=$(basename "$f")
        mkdir -p "$BUILD_ROOT/fuzz-corpus/$name"
        "$f" -max_total_time="${2:-60}" -artifact_prefix="$BUILD_ROOT/fuzz-artifacts/$name-" \
            "$BUILD_ROOT/fuzz-corpus/$name" "fuzz/corpus/$name"
    done
    ;;
demo)
    install_missing
    build_release trnetcfg devsim fwmake
    exec tools/demo "$BUILD_ROOT/release" ${2:+--generate "$2"}
    ;;
install)
    install_missing
    build_dist
    prefix=${2:-/usr/local}
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        probe=$prefix
        while [ ! -e "$probe" ]; do probe=$(dirname "$probe"); done
        [ -w "$probe" ] || sudo=(sudo)
    fi
    "${sudo[@]}" cmake --install "$BUILD_ROOT/dist" --prefix "$prefix" --strip
    ;;
package)
    install_missing
    build_dist
    cpack --config "$BUILD_ROOT/dist/CPackConfig.cmake" -B "$BUILD_ROOT/packages"
    ls "$BUILD_ROOT"/packages/*.deb
    ;;
*)
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
