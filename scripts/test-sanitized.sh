#!/usr/bin/env bash
# Builds the test suite with AddressSanitizer and UndefinedBehaviorSanitizer into ./build-asan (or
# $TX_SANITIZED_BUILD_DIR) and runs it. Any report fails the run: a memory error, undefined
# behaviour or a leak, in a test or in a copy of the program that a test starts.
# Usage: scripts/test-sanitized.sh [ctest options...]
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(pwd)

build_dir=${TX_SANITIZED_BUILD_DIR:-build-asan}
# Leak detection is on for every test, window tests included. The one suppression (lsan.supp) is
# the D-Bus library that Qt's X platform loads for the desktop tests; Qt, fontconfig and the other
# libraries below the program leave no unreachable memory at exit here.
# Each report goes to a file of its own in reports/ (named by process id), so that a report from a
# program that a test starts counts too, even where the test only looks at the exit code.
reports="$here/$build_dir/reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:halt_on_error=1:log_path=$reports/asan"
# Undefined behaviour is reported on the standard error of the process (the combined run time does
# not write it to a file) and ends the process with exit code 86, which no test expects of a copy
# of the program; the reports in the tests' output are gathered below.
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=86"
export QT_QPA_PLATFORM=offscreen

# gcc's sanitizer run times come with g++ (setup.sh installs it). Benchmarks and fuzz targets are
# not built here. The build lists each test program's tests by running it, under the same options.
SECONDS=0
TX_BUILD_DIR=$build_dir TX_BUILD_TYPE=RelWithDebInfo bash scripts/setup.sh \
  -DTX_SANITIZE=ON -DTX_BUILD_BENCH=OFF -DTX_BUILD_FUZZ=OFF
built=$SECONDS

status=0
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" "$@" 2>&1 | tee "$reports/../ctest.log" || status=$?
echo "Sanitized build: $built s; sanitized test run: $((SECONDS - built)) s"

if grep -q "runtime error:" "$reports/../ctest.log"; then
  echo "Undefined behaviour:" >&2
  grep -A 12 "runtime error:" "$reports/../ctest.log" >&2
  status=1
fi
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
