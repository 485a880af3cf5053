#!/bin/bash
# Runs a command on a private X server. Xvfb picks a free display itself and
# names it on a descriptor, so tests started side by side never race for one
# (xvfb-run -a guesses a number from lock files and can lose that race).
# -noreset: a server that resets when its last client leaves turns away the
# next one for a moment, and a test may start several clients in turn.
# Usage: run-on-xvfb.sh WxHxD command [arguments...]
set -uo pipefail
screen=$1
shift
dir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
# Generous: on a machine busy with a build Xvfb takes seconds to come up.
for _ in $(seq 600); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
if ! [ -s "$dir/display" ]; then
  echo "run-on-xvfb: Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$dir/display")"
unset WAYLAND_DISPLAY
"$@"
