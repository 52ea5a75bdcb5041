#!/bin/sh
# Builds the overviews fuzz target with clang and libFuzzer and runs it for a bounded time.
# Usage: scripts/fuzz-overviews.sh [seconds]   (default 30; see scripts/fuzz.sh)
exec sh "$(dirname "$0")/fuzz.sh" overviews "${1:-30}" -max_len=8192
