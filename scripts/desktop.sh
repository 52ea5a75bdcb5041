#!/usr/bin/env bash
# Installs what the desktop tests need on Debian 12 (skipped for packages already present): an X
# server without a screen (Xvfb), the openbox window manager, the X platform of Qt and xdotool for
# typed keys. Each desktop test starts its own X server and window manager and ends them.
set -euo pipefail

source "$(dirname "$0")/common.sh"
install_missing xvfb openbox qt6-qpa-plugins xdotool
