#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: does nothing (and prints nothing) when all of them are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  qtbase5-dev qtbase5-dev-tools qttools5-dev-tools libqt5sql5-sqlite
  qtmultimedia5-dev libqt5multimedia5-plugins
  qtwebengine5-dev libqt5webenginewidgets5
  xdotool imagemagick x11-utils libnss3-tools
  libprotobuf-dev protobuf-compiler
  libssl-dev openssl
  libmupdf-dev mupdf-tools libmujs-dev libgumbo-dev libopenjp2-7-dev libjbig2dec0-dev
  libjpeg-dev libharfbuzz-dev libfreetype-dev zlib1g-dev
  liblog4cpp5-dev
  xvfb xauth openbox xdotool imagemagick x11-utils wmctrl dbus-daemon
  fonts-wqy-zenhei
  python3 python3-protobuf python3-cryptography
  sqlite3 poppler-utils time
  rime-data-luna-pinyin
  clang libclang-rt-14-dev
  ffmpeg libavcodec-extra
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
