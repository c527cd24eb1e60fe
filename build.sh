#!/usr/bin/env bash
# One entry point for building, running and testing trnetcfg on Debian 12.
#   ./build.sh run              install what is missing, build, start the tool
#   ./build.sh test             install what is missing, build with sanitizers, run every test
#   ./build.sh bench            build optimised, run the benchmarks in a private network
#   ./build.sh fuzz [S]         run every fuzz target for S seconds (default 60)
#   ./build.sh demo [N]         the tool and simulated devices (N of them) in a private network
#   ./build.sh install [PREFIX] build and install the tool and its companions (default /usr/local)
#   ./build.sh package          build the Debian package into build/packages/
#   ./build.sh windows          build the Windows programs, their zip and installer into build/windows/
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build clang libclang-rt-14-dev libwxgtk3.2-dev libgtest-dev
          libboost-dev nlohmann-json3-dev libcli11-dev libcsv-dev wx3.2-i18n xvfb xauth iproute2
          util-linux dpkg-dev)
# The Windows build of the tests, run under wine by ./build.sh test; the
# Windows programs also need the toolkit's Polish catalogue compiled (gettext)
# and their icon drawn (librsvg2-bin, icoutils).
WINDOWS_TEST_PACKAGES=(g++-mingw-w64-x86-64-posix wine gettext librsvg2-bin icoutils)
# ./build.sh windows packs them too.
WINDOWS_PACKAGES=("${WINDOWS_TEST_PACKAGES[@]}" nsis zip)
BUILD_ROOT=${BUILD_ROOT:-build}

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}" "$@"; do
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

# The tests' Windows build (mingw-w64, warnings are errors), which ctest runs
# under wine in private networks; the test build's Linux devsim plays the
# devices for it, and its trnetcfg-cli lists what trnetcfg-cli.exe must list,
# so build_test comes first.
build_windows_tests() {
    local root
    root=$(cd "$BUILD_ROOT" && pwd)
    wx_msw_options
    cmake -S . -B "$root/windows-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTRNETCFG_WERROR=ON "${WX_MSW_OPTIONS[@]}" \
        -DTRNETCFG_HOST_DEVSIM="$root/test/tools/devsim/devsim" \
        -DTRNETCFG_HOST_CLI="$root/test/cli/trnetcfg-cli" >/dev/null
    cmake --build "$root/windows-test"
}

# wxMSW from its cache, built there first when missing (a quarter of an hour
# on two cores, once), and the CMake options that find it.
wx_msw_options() {
    local prefix
    prefix=$(tools/build-wx-msw)
    # Its headers are found through the cross build's root path, which the
    # toolchain file appends to.
    WX_MSW_OPTIONS=(-DCMAKE_FIND_ROOT_PATH="$prefix" -DwxWidgets_CONFIG_EXECUTABLE="$prefix/bin/wx-config"
                    -DwxWidgets_CONFIG_OPTIONS=--prefix="$prefix")
}

# The Windows programs, optimised and stripped, and what ships them: a zip and
# an installer, both named after the version.
build_windows() {
    local root out version
    root=$(cd "$BUILD_ROOT" && pwd)
    out=$root/windows
    wx_msw_options
    cmake -S . -B "$root/windows-dist" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTRNETCFG_TESTS=OFF \
        "${WX_MSW_OPTIONS[@]}" >/dev/null
    cmake --build "$root/windows-dist" --target trnetcfg trnetcfg-cli fwmake
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/windows-dist/CMakeCache.txt")
    rm -rf "$out"
    mkdir -p "$out/trnetcfg-$version"
    for program in app/trnetcfg cli/trnetcfg-cli tools/fwmake/fwmake; do
        x86_64-w64-mingw32-strip -o "$out/trnetcfg-$version/$(basename "$program").exe" \
            "$root/windows-dist/$program.exe"
    done
    cp README.md "$out/trnetcfg-$version/"
    local license=()
    if [ -f LICENSE ]; then
        cp LICENSE "$out/trnetcfg-$version/LICENSE.txt"
        license=(-DLICENSE="$PWD/LICENSE")
    fi
    (cd "$out" && zip -q -r "trnetcfg-$version-win64.zip" "trnetcfg-$version")
    makensis -V2 -DVERSION="$version" -DPROGRAMS="$out/trnetcfg-$version" \
        -DREADME="$PWD/README.md" "${license[@]}" \
        -DOUTFILE="$out/trnetcfg-$version-setup.exe" packaging/windows/installer.nsi
    packaging/windows/check-installer "$out/trnetcfg-$version-setup.exe" "$version"
    ls -l "$out"/*.zip "$out"/*.exe
}

case "${1:-}" in
run)
    install_missing
    build_release trnetcfg
    exec "$BUILD_ROOT/release/app/trnetcfg"
    ;;
test)
    install_missing "${WINDOWS_TEST_PACKAGES[@]}"
    build_test
    build_windows_tests
    failed=0
    ctest --test-dir "$BUILD_ROOT/test" --output-on-failure -j"$(nproc)" || failed=1
    ctest --test-dir "$BUILD_ROOT/windows-test" --output-on-failure -j"$(nproc)" || failed=1
    exit "$failed"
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
    # The communication layer's upload rate under wine next to the native
    # one, and the window's search under wine next to the layer's and the CLI's.
    install_missing "${WINDOWS_TEST_PACKAGES[@]}"
    build_release upload_rate devsim
    wx_msw_options
    cmake -S . -B "$BUILD_ROOT/windows-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake "${WX_MSW_OPTIONS[@]}" >/dev/null
    cmake --build "$BUILD_ROOT/windows-bench" --target upload_rate gui_search_rate trnetcfg-cli
    bench/wine_upload_rate "$BUILD_ROOT/release/tools/devsim/devsim" \
        "$BUILD_ROOT/release/bench/upload_rate" "$BUILD_ROOT/windows-bench/tests/windows/upload_rate.exe"
    bench/wine_gui_search "$BUILD_ROOT/release/tools/devsim/devsim" \
        "$BUILD_ROOT/windows-bench/tests/windows/gui_search_rate.exe" \
        "$BUILD_ROOT/windows-bench/cli/trnetcfg-cli.exe" 1000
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
windows)
    install_missing "${WINDOWS_PACKAGES[@]}"
    build_windows
    ;;
*)
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
