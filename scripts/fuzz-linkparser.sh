#!/bin/sh
# Builds the linkparser fuzz target with clang and libFuzzer and runs it for a bounded time.
# Usage: scripts/fuzz-linkparser.sh [seconds]   (default 30; see scripts/fuzz.sh)
exec sh "$(dirname "$0")/fuzz.sh" linkparser "${1:-30}" -max_len=4096
