#!/usr/bin/env bash
# Builds the program and starts it. Without a display it runs offscreen (an unattended run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  # No one can answer a message box here: boxes are written to the standard error and take their
  # default button.
  export TRAWLIX_UNATTENDED=1
fi
exec "./${TX_BUILD_DIR:-build}/trawlix2000" "$@"
