#!/bin/sh
# Builds the fuzz target of the form-definition and help topic files with clang and libFuzzer and runs
# it for a bounded time.
# Usage: scripts/fuzz-updatefiles.sh [seconds]   (default 30; build folder build-fuzz beside the sources)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
build=${TX_FUZZ_BUILD:-$here/build-fuzz}
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTX_BUILD_FUZZ=ON -DTX_BUILD_TESTS=OFF -DTX_BUILD_BENCH=OFF >/dev/null
ninja -C "$build" fuzz_updatefiles
mkdir -p "$build/corpus-updatefiles"
cd "$build"
./fuzz_updatefiles -max_total_time="$seconds" -max_len=8192 -timeout=10 -dict="$here/fuzz/updatefiles.dict" corpus-updatefiles "$here/fuzz/seeds/updatefiles"
