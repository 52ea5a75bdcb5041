#!/bin/sh
# Builds one libFuzzer target with clang and runs it for a bounded time.
# Usage: scripts/fuzz.sh <target> [seconds] [libFuzzer options...]
#   target: scanner, linkparser, overviews, updatefiles, message (fuzz/fuzz_<target>.cpp);
#   seconds defaults to 30; the build folder is build-fuzz beside the sources (TX_FUZZ_BUILD).
# A target with fuzz/<target>.dict and fuzz/seeds/<target> uses them.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
target=$1
seconds=${2:-30}
[ $# -ge 2 ] && shift 2 || shift $#
build=${TX_FUZZ_BUILD:-$here/build-fuzz}
# What the fuzz build needs beside the program's own build tools: clang and its libFuzzer.
bash -c '. "$1/scripts/common.sh" && install_missing cmake ninja-build pkg-config qt6-base-dev libgl-dev \
  libsqlite3-dev sqlite3 libsodium-dev zlib1g-dev clang libclang-rt-dev' fuzz "$here"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTX_BUILD_FUZZ=ON -DTX_BUILD_TESTS=OFF -DTX_BUILD_BENCH=OFF >/dev/null
ninja -C "$build" "fuzz_$target" delivered_db
mkdir -p "$build/corpus-$target"
set -- -max_total_time="$seconds" -timeout=10 "$@"
[ -f "$here/fuzz/$target.dict" ] && set -- "$@" -dict="$here/fuzz/$target.dict"
set -- "$@" "corpus-$target"
[ -d "$here/fuzz/seeds/$target" ] && set -- "$@" "$here/fuzz/seeds/$target"
cd "$build"
# The link parser's target works on a copy of the delivered data base.
TX_FUZZ_DB="$build/delivered/trawlix2000.mdb" QT_QPA_PLATFORM=offscreen exec "./fuzz_$target" "$@"
