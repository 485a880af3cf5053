#!/bin/bash
# Runs a command on a private X server, on a display Xvfb picks itself.
# -noreset: a server that resets when its last client leaves turns away the
# next one for a moment, and a test may start several clients in turn.
# Usage: run-on-xvfb.sh WxHxD command [arguments...]
set -uo pipefail
screen=$1
shift
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb-display.sh"
dir=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; [ -n "$xvfb" ] && wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
xvfb_start "$dir" "$screen" -noreset || exit 1
export DISPLAY=$xvfb_display
unset WAYLAND_DISPLAY
"$@"
