#!/bin/sh
# Builds the updatefiles fuzz target with clang and libFuzzer and runs it for a bounded time.
# Usage: scripts/fuzz-updatefiles.sh [seconds]   (default 30; see scripts/fuzz.sh)
exec sh "$(dirname "$0")/fuzz.sh" updatefiles "${1:-30}" -max_len=8192
