#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and runs it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

bash scripts/install-deps.sh

export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=true
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"

# The web engine's sandbox cannot start for root; the web program inherits this.
if [ "$(id -u)" = 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

if [ -x build/bin/Tarvo ]; then
  exec build/bin/Tarvo "$@"
else
  echo "Libraries built in build/bin; the Tarvo program itself is not there yet."
fi
