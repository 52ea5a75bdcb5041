#!/bin/sh
# Builds the fuzz target of the update server's two overviews with clang and libFuzzer and runs it for a
# bounded time.
# Usage: scripts/fuzz-overviews.sh [seconds]   (default 30; build folder build-fuzz beside the sources)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
build=${TX_FUZZ_BUILD:-$here/build-fuzz}
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTX_BUILD_FUZZ=ON -DTX_BUILD_TESTS=OFF -DTX_BUILD_BENCH=OFF >/dev/null
ninja -C "$build" fuzz_overviews
mkdir -p "$build/corpus-overviews"
cd "$build"
./fuzz_overviews -max_total_time="$seconds" -max_len=8192 -timeout=10 -dict="$here/fuzz/overviews.dict" corpus-overviews "$here/fuzz/seeds/overviews"
