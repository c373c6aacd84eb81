#!/usr/bin/env bash
# The Windows build, made and tested on Debian 12: cross-compiles the core, the
# command line and the core's tests with MinGW-w64 into build-windows/ (no
# windows: Qt for MinGW is not packaged) and runs the tests under Wine.
#
# Installs what is missing: the Debian packages (MinGW-w64, Wine), GoogleTest
# built for Windows from /usr/src/googletest, and pugixml built for Windows from
# its Debian source package (a deb-src entry mirroring the machine's Debian
# sources is added for it). Both libraries go to build-windows/deps/prefix and
# are built once; a second run only rebuilds what changed and runs the tests.
#
# Wine gets a prefix of its own, build-windows/wine; its server is started
# before the build (test discovery runs the .exe files) and stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows
deps=$out/deps
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64.cmake
jobs=$(nproc)

. scripts/paquetes.sh
apt_updated=0
apt_update() {
  if [ "$apt_updated" = 0 ]; then $sudo apt-get update -qq; apt_updated=1; fi
}

instalar_paquetes cmake make g++-mingw-w64-x86-64 wine64 wine googletest dpkg-dev

mkdir -p "$deps"

# Configures, builds and installs a CMake project for Windows into $prefix.
build_dep() {  # name source-dir [cmake options...]
  local name=$1 src=$2; shift 2
  cmake -S "$src" -B "$deps/build-$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
  cmake --build "$deps/build-$name" -j"$jobs" >/dev/null
  cmake --install "$deps/build-$name" >/dev/null
}

if [ ! -f "$prefix/.googletest" ]; then
  echo "Building GoogleTest for Windows"
  build_dep googletest /usr/src/googletest -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
  touch "$prefix/.googletest"
fi

if [ ! -f "$prefix/.pugixml" ]; then
  echo "Building pugixml for Windows from its Debian source package"
  if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    # The same archives and suites as the machine's Debian entry, for sources.
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        $sudo tee /etc/apt/sources.list.d/zi-src.sources >/dev/null
    else
      sed -n -e 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/zi-src.list >/dev/null
    fi
    apt_updated=0
  fi
  rm -rf "$deps/src-pugixml" && mkdir -p "$deps/src-pugixml"
  # (as root apt warns that it downloads unsandboxed: expected here)
  if ! (cd "$deps/src-pugixml" && apt-get source -qq pugixml >/dev/null 2>&1); then
    apt_update
    (cd "$deps/src-pugixml" && apt-get source -qq pugixml >/dev/null)
  fi
  src=$(find "$deps/src-pugixml" -mindepth 1 -maxdepth 1 -type d -name 'pugixml-*' | head -n1)
  build_dep pugixml "$src" -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF
  touch "$prefix/.pugixml"
fi

# Wine: a prefix of our own, quiet, with no offer to install Mono or Gecko.
export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
wine=/usr/lib/wine/wine64; [ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
wineserver=/usr/lib/wine/wineserver; [ -x "$wineserver" ] || wineserver=$(command -v wineserver)
mkdir -p "$WINEPREFIX"
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
"$wineserver" -p
"$wine" wineboot -i >/dev/null 2>&1 || true

cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZI_BUILD_GUI=OFF \
  -DZI_WINDOWS_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$out" -j"$jobs"
ctest --test-dir "$out" --output-on-failure -j"$jobs"
