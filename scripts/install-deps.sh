#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: does nothing (and prints nothing) when all of them are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  qtbase5-dev qtbase5-dev-tools qttools5-dev-tools libqt5sql5-sqlite qttranslations5-l10n
  qtmultimedia5-dev libqt5multimedia5-plugins
  qtwebengine5-dev libqt5webenginewidgets5
  xdotool imagemagick x11-utils libnss3-tools
  libprotobuf-dev protobuf-compiler
  libssl-dev openssl libcurl4-openssl-dev
  libmupdf-dev mupdf-tools libmujs-dev libgumbo-dev libopenjp2-7-dev libjbig2dec0-dev
  libjpeg-dev libharfbuzz-dev libfreetype-dev zlib1g-dev
  liblog4cpp5-dev
  xvfb xauth openbox xdotool imagemagick x11-utils wmctrl dbus-daemon
  fonts-wqy-zenhei
  fonts-noto-cjk
  python3 python3-protobuf python3-cryptography
  sqlite3 libsqlite3-dev poppler-utils time
  rime-data-luna-pinyin
  clang libclang-rt-14-dev
  ffmpeg libavcodec-extra
)

# The Windows CJK family names the program asks for resolve to the Noto CJK
# faces: system-wide when run as root, else for this user.
install_font_aliases() {
  local conf dest
  conf="$(dirname "$0")/fontconfig/65-tarvo-cjk-aliases.conf"
  if [ "$(id -u)" -eq 0 ]; then
    dest=/etc/fonts/conf.d
  else
    dest="${XDG_CONFIG_HOME:-$HOME/.config}/fontconfig/conf.d"
  fi
  if ! cmp -s "$conf" "$dest/$(basename "$conf")"; then
    mkdir -p "$dest"
    cp "$conf" "$dest/"
    command -v fc-cache >/dev/null && fc-cache -f >/dev/null 2>&1 || true
  fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  install_font_aliases
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
install_font_aliases
