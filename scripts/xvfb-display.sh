# Sourced by the commands that need a virtual X server of their own.
#
# xvfb_start FOLDER WxHxD [Xvfb options...] starts Xvfb on a display it
# picks itself and names on a descriptor, so that servers started side by
# side never race for one (xvfb-run -a guesses a number from lock files and
# can lose that race to another server). It sets xvfb (the server's pid)
# and xvfb_display (":N"), or says why on stderr and returns 1. The server's
# display file and log stay in FOLDER.
xvfb_start() {
  local dir=$1 screen=$2
  shift 2
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp "$@" 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb=$!
  # Generous: on a machine busy with a build Xvfb takes seconds to come up.
  for _ in $(seq 600); do
    [ -s "$dir/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  if ! [ -s "$dir/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    return 1
  fi
  xvfb_display=":$(head -n 1 "$dir/display")"
}
