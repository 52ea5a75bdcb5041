#!/bin/sh
# Builds the message fuzz target with clang and libFuzzer and runs it for a bounded time.
# Usage: scripts/fuzz-message.sh [seconds]   (default 30; see scripts/fuzz.sh)
exec sh "$(dirname "$0")/fuzz.sh" message "${1:-30}" -max_len=8192
