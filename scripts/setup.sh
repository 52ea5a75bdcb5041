#!/usr/bin/env bash
# Installs what the build needs on Debian 12 (skipped for packages already present), then configures
# and builds into ./build (or $TX_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libsqlite3-dev sqlite3 libsodium-dev
          libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev zlib1g-dev curl openssl
          libcurl4-openssl-dev)
source scripts/common.sh
install_missing "${packages[@]}"

build_dir=${TX_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${TX_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$build_dir"
