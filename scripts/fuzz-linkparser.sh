#!/bin/sh
# Builds the link parser's fuzz target with clang and libFuzzer and runs it for a bounded time
# against a copy of the delivered data base.
# Usage: scripts/fuzz-linkparser.sh [seconds]   (default 30; build folder build-fuzz beside the sources)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
build=${TX_FUZZ_BUILD:-$here/build-fuzz}
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTX_BUILD_FUZZ=ON -DTX_BUILD_TESTS=OFF -DTX_BUILD_BENCH=OFF >/dev/null
ninja -C "$build" fuzz_linkparser delivered_db
mkdir -p "$build/corpus-linkparser"
cd "$build"
TX_FUZZ_DB="$build/delivered/trawlix2000.mdb" QT_QPA_PLATFORM=offscreen \
  ./fuzz_linkparser -max_total_time="$seconds" -max_len=4096 -timeout=10 corpus-linkparser
