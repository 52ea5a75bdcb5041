#!/usr/bin/env bash
# Builds everything and runs the whole test suite (no display needed; the desktop tests start X
# servers of their own).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/desktop.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${TX_BUILD_DIR:-build}" --output-on-failure -j "$(nproc)" "$@"

# The same suite built with AddressSanitizer and UndefinedBehaviorSanitizer (in build-asan/).
bash scripts/test-sanitized.sh "$@"
