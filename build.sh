#!/usr/bin/env bash
# One entry point for building, running and testing trnetcfg on Debian 12.
#   ./build.sh run      install what is missing, build, start the tool
#   ./build.sh test     install what is missing, build with sanitizers, run every test
#   ./build.sh bench    build optimised, run the benchmarks in a private network
#   ./build.sh fuzz [S] run every fuzz target for S seconds (default 60)
#   ./build.sh demo     the tool and a simulated population in a private network
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build clang libclang-rt-14-dev libwxgtk3.2-dev libgtest-dev
          libboost-dev nlohmann-json3-dev libcli11-dev xvfb xauth iproute2 util-linux)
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
    build_release devsim "${benches[@]}"
    for bench in "${benches[@]}"; do
        tools/testnet "$BUILD_ROOT/release/bench/$bench"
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
    build_release trnetcfg devsim
    exec tools/demo "$BUILD_ROOT/release"
    ;;
*)
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
