#!/usr/bin/env bash
# Builds the test suite with AddressSanitizer and UndefinedBehaviorSanitizer into ./build-asan (or
# $TX_SANITIZED_BUILD_DIR) and runs it. Any report fails the run: a memory error, undefined
# behaviour or a leak, in a test or in a copy of the program that a test starts.
# Usage: scripts/test-sanitized.sh [ctest options...]
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)

build_dir=${TX_SANITIZED_BUILD_DIR:-build-asan}
# Leak detection is on for every test, window tests included, and nothing is suppressed: Qt,
# fontconfig and the other libraries below the program leave no unreachable memory at exit here.
# Each report goes to a file of its own in reports/ (named by process id), so that a report from a
# program that a test starts counts too, even where the test only looks at the exit code.
reports="$here/$build_dir/reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:halt_on_error=1:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
export QT_QPA_PLATFORM=offscreen

# gcc's sanitizer run times come with g++ (setup.sh installs it). Benchmarks and fuzz targets are
# not built here. The build lists each test program's tests by running it, under the same options.
SECONDS=0
TX_BUILD_DIR=$build_dir TX_BUILD_TYPE=RelWithDebInfo bash scripts/setup.sh \
  -DTX_SANITIZE=ON -DTX_BUILD_BENCH=OFF -DTX_BUILD_FUZZ=OFF
built=$SECONDS

status=0
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" "$@" || status=$?
echo "Sanitized build: $built s; sanitized test run: $((SECONDS - built)) s"

shopt -s nullglob
found=("$reports"/*)
if ((${#found[@]})); then
  echo "Sanitizer reports (${#found[@]}):" >&2
  for f in "${found[@]}"; do
    echo "==== $f" >&2
    cat "$f" >&2
  done
  status=1
fi
exit "$status"
