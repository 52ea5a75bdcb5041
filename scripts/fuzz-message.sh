#!/bin/sh
# Builds the news message's fuzz target with clang and libFuzzer and runs it for a bounded time.
# Usage: scripts/fuzz-message.sh [seconds]   (default 30; build folder build-fuzz beside the sources)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
build=${TX_FUZZ_BUILD:-$here/build-fuzz}
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTX_BUILD_FUZZ=ON -DTX_BUILD_TESTS=OFF -DTX_BUILD_BENCH=OFF >/dev/null
ninja -C "$build" fuzz_message
mkdir -p "$build/corpus-message"
cd "$build"
./fuzz_message -max_total_time="$seconds" -max_len=8192 -timeout=10 -dict="$here/fuzz/message.dict" corpus-message "$here/fuzz/seeds/message"
