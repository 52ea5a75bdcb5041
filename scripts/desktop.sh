#!/usr/bin/env bash
# Installs what the desktop tests need on Debian 12 (skipped for packages already present): an X
# server without a screen (Xvfb), the openbox window manager, the X platform of Qt and xdotool for
# typed keys. Each desktop test starts its own X server and window manager and ends them.
set -euo pipefail

packages=(xvfb openbox qt6-qpa-plugins xdotool)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
