#!/usr/bin/env bash
# Installs everything the project needs on a Debian 12 machine. Idempotent: a second run only
# checks that the packages are there and does nothing else.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config git lld
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-svg-dev qt6-httpserver-dev qt6-websockets-dev qt6-shadertools-dev qt6-multimedia-dev
  libqt6sql6-sqlite libsqlite3-dev libqt6opengl6-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-shapes qml6-module-qtquick-window qml6-module-qtquick-templates
  qml6-module-qtqml-workerscript qml6-module-qtqml qml6-module-qtqml-models
  qml6-module-qttest qml6-module-qtquick-dialogs qml6-module-qt-labs-platform
  qml6-module-qtcore qml6-module-qt-labs-folderlistmodel
  qt6-qpa-plugins qml6-module-qt5compat-graphicaleffects
  qt6-image-formats-plugins
  qcoro-qt6-dev libicu-dev libjpeg62-turbo-dev
  googletest libgtest-dev libbenchmark-dev
  xvfb xauth dbus-x11
  fonts-noto-core fonts-wqy-microhei fonts-noto-color-emoji woff2 fonttools

)
# npm is needed only for the brand-font and math typesetter packages; a machine whose Node.js already brings npm keeps it.
if ! command -v npm >/dev/null 2>&1; then APT_PACKAGES+=(nodejs npm); fi

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Brand fonts come from npm font packages and the math typesetter (MathJax, bundled by esbuild)
# from npm too; both are embedded as resources at build time.
for npm_dir in third_party/fonts third_party/mathjax; do
  if [ -f "$npm_dir/package.json" ]; then
    if [ ! -d "$npm_dir/node_modules" ] || [ "$npm_dir/package-lock.json" -nt "$npm_dir/node_modules" ]; then
      (cd "$npm_dir" && npm ci --no-audit --no-fund --silent)
      touch "$npm_dir/node_modules"
    fi
  fi
done
