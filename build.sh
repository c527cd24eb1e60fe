#!/usr/bin/env bash
# One entry point for building, running and testing trnetcfg on Debian 12.
#   ./build.sh run              install what is missing, build, start the tool
#   ./build.sh test             install what is missing, build with sanitizers, run every test
#   ./build.sh test linux [...] the Linux tests alone (ctest options follow: -R REGEX)
#   ./build.sh bench            build optimised, run the benchmarks in a private network
#   ./build.sh fuzz [S]         run every fuzz target for S seconds (default 60)
#   ./build.sh demo [N]         the tool and simulated devices (N of them) in a private network
#   ./build.sh install [PREFIX] build and install the tool and its companions (default /usr/local)
#   ./build.sh package          build the Debian package into build/packages/
#   ./build.sh windows          build the Windows programs, their zip and installer into build/windows/
#   ./build.sh screenshots      retake the README's pictures of the main window in the demo
# The build trees are the presets of CMakePresets.json, in build/<preset>.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(build-essential cmake ninja-build clang libclang-rt-14-dev libwxgtk3.2-dev libgtest-dev
          libboost-dev nlohmann-json3-dev libcli11-dev libcsv-dev wx3.2-i18n xvfb xauth iproute2
          util-linux dpkg-dev nettle-dev pkg-config)
# The Windows build of the tests, run under wine by ./build.sh test; the
# Windows programs also need the toolkit's Polish catalogue compiled (gettext)
# and their icon drawn (librsvg2-bin, icoutils).
WINDOWS_TEST_PACKAGES=(g++-mingw-w64-x86-64-posix wine gettext librsvg2-bin icoutils)
# ./build.sh windows packs them too, and proves the installer under wine
# (packaging/windows/check-installer finds the installed window with xdotool).
WINDOWS_PACKAGES=("${WINDOWS_TEST_PACKAGES[@]}" nsis zip xdotool)
# The README's pictures are taken by driving the demo (tools/screenshots).
SCREENSHOT_PACKAGES=(xdotool imagemagick)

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

# Configures a preset's tree (further options go with it).
configure() {
    local preset=$1
    shift
    cmake --preset "$preset" "$@" >/dev/null
}

# Builds a build preset: the tree of its configure preset, and its targets
# (or those given: --target NAME...).
build() {
    local preset=$1
    shift
    cmake --build --preset "$preset" "$@"
}

# Runs a test preset's tests, all processors at once unless CTEST_PARALLEL_LEVEL
# says otherwise (further options go to ctest: -R REGEX runs some of them).
run_tests() {
    local preset=$1
    shift
    ctest --preset "$preset" -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@"
}

# wxMSW from its cache, built there first when missing (a quarter of an hour
# on two cores, once); the windows presets read its prefix from TRNETCFG_WX_MSW.
wx_msw() {
    TRNETCFG_WX_MSW=$(tools/build-wx-msw)
    export TRNETCFG_WX_MSW
}

# What is installed and packaged, built on its own without the tests and
# benchmarks, optimised and with Debian's hardening flags, into
# $BUILD_ROOT/dist (build/dist; the package test builds in a tree of its own).
DIST_ROOT=${BUILD_ROOT:-build}
build_dist() {
    local flags=(env DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get)
    # CMake reads no CPPFLAGS: the preprocessor's flags go with the compiler's.
    configure dist -B "$DIST_ROOT/dist" \
        -DCMAKE_CXX_FLAGS="$("${flags[@]}" CXXFLAGS) $("${flags[@]}" CPPFLAGS)" \
        -DCMAKE_EXE_LINKER_FLAGS="$("${flags[@]}" LDFLAGS)"
    cmake --build "$DIST_ROOT/dist"
}

# The tests' Windows build (mingw-w64, warnings are errors), which ctest runs
# under wine in private networks; the test preset's Linux devsim plays the
# devices for it, and its trnetcfg-cli lists what trnetcfg-cli.exe must list,
# so the test preset is built first.
build_windows_tests() {
    wx_msw
    configure windows-test
    build windows-test
}

# The Windows programs, optimised and stripped, and what ships them: a zip and
# an installer, both named after the version, in build/windows/.
build_windows() {
    local tree=$PWD/build/windows-dist out=$PWD/build/windows version
    wx_msw
    configure windows-dist
    build windows-dist
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")
    rm -rf "$out"
    mkdir -p "$out/trnetcfg-$version"
    for program in app/trnetcfg cli/trnetcfg-cli tools/fwmake/fwmake; do
        x86_64-w64-mingw32-strip -o "$out/trnetcfg-$version/$(basename "$program").exe" \
            "$tree/$program.exe"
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
    configure release
    build release --target trnetcfg
    exec build/release/app/trnetcfg
    ;;
test)
    case "${2:-}" in
    "")
        install_missing "${WINDOWS_TEST_PACKAGES[@]}"
        configure test
        build test
        build_windows_tests
        failed=0
        run_tests test || failed=1
        run_tests windows-test || failed=1
        exit "$failed"
        ;;
    linux)
        install_missing
        configure test
        build test
        run_tests test "${@:3}"
        ;;
    *)
        echo "build.sh: test takes nothing or \"linux\" [ctest options]" >&2
        exit 2
        ;;
    esac
    ;;
bench)
    install_missing
    # Each benchmark target depends on the programs it starts.
    configure release
    build bench
    for source in bench/bench_*.cpp; do
        bench=$(basename "$source" .cpp)
        # The lock-step uploads run on one processor with every process they
        # start: an exchange between two processors swings with where the
        # scheduler puts its two ends. (bench_gui_firmware holds itself and
        # its simulator to one processor and leaves the X server free.)
        pin=()
        [ "$bench" = bench_firmware ] && pin=(taskset -c 0)
        case "$bench" in
        bench_gui_*)
            NO_AT_BRIDGE=1 GDK_BACKEND=x11 \
                "${pin[@]}" tools/testnet xvfb-run -a "build/release/bench/$bench" ;;
        *)
            "${pin[@]}" tools/testnet "build/release/bench/$bench" ;;
        esac
    done
    # The communication layer's upload rate under wine next to the native
    # one, and the window's search under wine next to the layer's and the CLI's.
    install_missing "${WINDOWS_TEST_PACKAGES[@]}"
    wx_msw
    configure windows-bench
    build windows-bench
    bench/wine_upload_rate build/release/tools/devsim/devsim \
        build/release/bench/upload_rate build/windows-bench/tests/windows/upload_rate.exe
    bench/wine_gui_search build/release/tools/devsim/devsim \
        build/windows-bench/tests/windows/gui_search_rate.exe build/windows-bench/cli/trnetcfg-cli.exe 1000
    ;;
fuzz)
    install_missing
    configure test
    build test
    # New inputs and any crash files go to the build tree; the seeds are only read.
    mkdir -p build/fuzz-artifacts
    for f in build/test/fuzz/fuzz_*; do
        [ -f "$f" ] && [ -x "$f" ] || continue
        name=$(basename "$f")
        mkdir -p "build/fuzz-corpus/$name"
        "$f" -max_total_time="${2:-60}" -artifact_prefix="build/fuzz-artifacts/$name-" \
            "build/fuzz-corpus/$name" "fuzz/corpus/$name"
    done
    ;;
demo)
    install_missing
    configure release
    build release --target trnetcfg devsim fwmake
    exec tools/demo build/release ${2:+--generate "$2"}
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
    "${sudo[@]}" cmake --install "$DIST_ROOT/dist" --prefix "$prefix" --strip
    ;;
package)
    install_missing
    build_dist
    cpack --config "$DIST_ROOT/dist/CPackConfig.cmake" -B "$DIST_ROOT/packages"
    ls "$DIST_ROOT"/packages/*.deb
    ;;
windows)
    install_missing "${WINDOWS_PACKAGES[@]}"
    build_windows
    ;;
screenshots)
    install_missing "${SCREENSHOT_PACKAGES[@]}"
    configure release
    build release --target trnetcfg devsim fwmake
    tools/screenshots build/release
    ;;
*)
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
