#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only those that are
# missing), then configures the build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(cmake g++ make pkg-config libpugixml-dev libgtest-dev qt6-base-dev python3 python3-dbfread python3-dbf
          fpc fp-units-db  # the other dBase engine of tests/interop
          fp-units-misc    # Free Pascal's CHM writer, which compiles the help into ITACA.chm
          libchm-bin       # extract_chmLib, with which the tests read ITACA.chm back
          strace           # stops a run at a chosen system call (tests/transaccion_cli_test.cpp)
          libxcb1-dev xvfb)  # the host's window on X11, and a virtual X server for tests/gui_alojada_test.cpp
# Fuzzing (fuzz/run.sh) needs clang and its libFuzzer runtime: only on request.
[ "${ZI_FUZZ:-0}" = 1 ] && packages+=(clang-14 libclang-rt-14-dev)
. scripts/paquetes.sh
instalar_paquetes "${packages[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
