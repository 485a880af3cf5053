#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and runs it.
#
# While "Data_Server" in cfg/server.json is still the shipped 127.0.0.1
# placeholder and no server key of its own sits beside the program, the
# sample quote server (tests/peers/quote_server_peer.py with the market in
# tests/peers/sample_market.json, chatting from tests/peers/sample_chat.json,
# serving the page, notice, product manual and smart questions of
# tests/peers/sample_web.json and the chat files over HTTP) is started on
# 127.0.0.1 and the program is pointed at it (quote link, chat file server,
# question service and the product manual's address); it stops when the
# program ends. A configured server is used as is.
#
# Without a display it starts the program on a virtual one (Xvfb) when
# TARVO_LOGIN_ANSWER answers the login dialog.
#
# TARVO_BUILD_DIR names another build folder and TARVO_SKIP_BUILD=1 skips the
# install and build steps (the launcher's own test runs a prepared copy).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

build="${TARVO_BUILD_DIR:-$here/build}"
bin="$build/bin"
sample="$build/sample-server"

# Where the program keeps its one-copy-per-user lock, as the program itself
# says (empty before the first build); a lock it holds means it runs.
program_lock=""
program_running() {
  [ -n "$program_lock" ] || program_lock=$("$bin/Tarvo" --lock-path 2>/dev/null) || program_lock=""
  [ -n "$program_lock" ] && [ -f "$program_lock" ] || return 1
  # The running program keeps the file locked; a lock we can take is stale.
  ! flock -n -s "$program_lock" true 2>/dev/null
}

# The sample session's folder, its files and its control pipe are the
# user's own from their creation, whatever the umask this command got: the
# log and the pipe carry what one session says.
mkdir -p "$build"
user_umask=$(umask)
umask 077
mkdir -p "$sample"
chmod -R go-rwx "$sample"

# One command per build folder at a time, from before the install and the
# build to the end of the session: a running one owns the build, the sample
# server, its control pipe, its log and the addresses in cfg/. The lock is
# on the sample folder, held for as long as this command runs (the
# programs it starts do not inherit it; a restart on a virtual display
# below takes it along), and the program holds its own lock as well.
if [ "${TARVO_RUN_LOCKED:-0}" = 1 ] && { true >&5; } 2>/dev/null; then
  unset TARVO_RUN_LOCKED
else
  exec 5>>"$sample/run.lock"
  if ! flock -n 5; then
    exec 5>&-
    if program_running; then
      echo "Tarvo is already running (another scripts/run.sh of $build); this command leaves that session's sample server and files as they are." >&2
      # The program says so in its own box and ends; not on a virtual
      # display of our own, where nobody could close the box.
      if [ "${TARVO_OWN_DISPLAY:-0}" != 1 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
        umask "$user_umask"
        "$bin/Tarvo" "$@"
      fi
    else
      echo "Another scripts/run.sh of $build is installing, building or starting Tarvo (it holds $sample/run.lock); this command does not build beside it. Start again when that one is done." >&2
    fi
    exit 1
  fi
fi
umask "$user_umask"

# Installing and building come next: on a fresh machine they also bring the
# virtual X server that a start without a display needs.
if [ "${TARVO_SKIP_BUILD:-0}" != 1 ]; then
  # Nothing they start keeps the lock after this command.
  bash scripts/install-deps.sh 5>&-
  export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=true
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=OFF >/dev/null 5>&-
  cmake --build "$build" -j "$(nproc)" 5>&-
fi

# Without a display the program starts on a virtual one of its own, when the
# login dialog is answered unseen (nobody could click it there), on a
# display Xvfb picks itself (see xvfb-display.sh). Only clients holding this
# session's cookie may connect, as under xvfb-run: the server reads the
# cookie at its start, the display's entry for it is added once its number
# is known. -noreset: a server that resets when its last client leaves (a
# short-lived one, as the program asked where its lock is) turns away the
# next one for a moment, the program among them.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if [ -n "${TARVO_LOGIN_ANSWER:-}" ] && command -v Xvfb >/dev/null && command -v xauth >/dev/null; then
    echo "No display: starting on a virtual one (Xvfb, 1920x1080)"
    export TARVO_SKIP_BUILD=1 TARVO_OWN_DISPLAY=1 TARVO_RUN_LOCKED=1
    source "$here/scripts/xvfb-display.sh"
    virtual=$(mktemp -d)
    xvfb=
    trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; [ -n "$xvfb" ] && wait "$xvfb" 2>/dev/null; rm -rf "$virtual"' EXIT
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    xauth -q -f "$virtual/auth" add :0 . "$cookie"
    xvfb_start "$virtual" 1920x1080x24 -noreset -auth "$virtual/auth" 5>&- || exit 1
    xauth -q -f "$virtual/auth" add "$xvfb_display" . "$cookie"
    set +e
    DISPLAY="$xvfb_display" XAUTHORITY="$virtual/auth" bash "$here/scripts/run.sh" "$@"
    status=$?
    set -e
    exit "$status"
  fi
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset); to start on a virtual one, answer the login dialog unseen: TARVO_LOGIN_ANSWER=account bash scripts/run.sh" >&2
  exit 2
fi

if [ ! -x "$bin/Tarvo" ]; then
  echo "Libraries built in $bin; the Tarvo program itself is not there yet."
  exit 1
fi
cfg="$bin/cfg"

# A session of this user from another build folder runs the program too.
if program_running; then
  exec 5>&-
  echo "Tarvo is already running (a session of this user); this command leaves that session's sample server and files as they are." >&2
  if [ "${TARVO_OWN_DISPLAY:-0}" != 1 ]; then
    "$bin/Tarvo" "$@" 4>&- 5>&-
  fi
  exit 1
fi

# What the sample session makes from here on is the user's own.
umask 077

# Prints "sample" when the program is still pointed at the shipped placeholder
# (or at an earlier sample) and holds no server key other than the sample's.
server_choice() {
  /usr/bin/python3 - "$here/shell/cfg/server.json" "$cfg/server.json" "$sample/address" \
    "$cfg/quoteserver_pubkey.pem" "$sample/public.pem" <<'PY'
import json, os, sys
shipped_cfg, cfg, last_sample, key, sample_key = sys.argv[1:6]
def server(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f).get("Data_Server")
current = server(cfg)
placeholders = [server(shipped_cfg)]
if os.path.exists(last_sample):
    with open(last_sample, encoding="utf-8") as f:
        placeholders.append(json.load(f))
is_placeholder = isinstance(current, dict) and current.get("IP") == "127.0.0.1" and current in placeholders
own_key = os.path.exists(key) and not (
    os.path.exists(sample_key) and open(key, "rb").read() == open(sample_key, "rb").read())
print("sample" if is_placeholder and not own_key else "configured")
PY
}

peer_pid=""
stop_peer() {
  exec 4>&- 2>/dev/null || true
  if [ -n "$peer_pid" ] && kill -0 "$peer_pid" 2>/dev/null; then
    kill "$peer_pid" 2>/dev/null || true
    wait "$peer_pid" 2>/dev/null || true
  fi
  peer_pid=""
}
trap stop_peer EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ "$(server_choice)" = sample ]; then
  if [ ! -s "$sample/server.pem" ]; then
    (umask 077 && openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$sample/server.pem" 2>/dev/null)
    openssl pkey -in "$sample/server.pem" -pubout -out "$sample/public.pem"
  fi
  cp "$sample/public.pem" "$cfg/quoteserver_pubkey.pem"

  # The peer ends at the end of its standard input: the write end stays open
  # only in this script, so the peer goes with it even if the script is killed.
  # A fresh secret per session, readable by this user only: the sample's
  # log-in and its HTTP routes answer only who can read it (the program
  # gets it through its configuration below).
  rm -f "$sample/session.secret"
  openssl rand -hex 32 > "$sample/session.secret"

  rm -f "$sample/control"
  mkfifo "$sample/control"
  exec 4<>"$sample/control"
  : > "$sample/peer.log"
  setsid /usr/bin/python3 "$here/tests/peers/quote_server_peer.py" \
    --key "$sample/server.pem" \
    --proto-dir "$here/shell/vorndatalayer/proto" --proto-dir "$here/shell/vorndatalayer/improto" \
    --market "$here/tests/peers/sample_market.json" --chat "$here/tests/peers/sample_chat.json" \
    --web "$here/tests/peers/sample_web.json" --files "$sample/chat-files" \
    --chat-store "$sample/chat-store.jsonl" --session-secret "$sample/session.secret" \
    <"$sample/control" >"$sample/peer.log" 2>"$sample/peer.err" 4>&- 5>&- &
  peer_pid=$!
  echo "$peer_pid" > "$sample/peer.pid"

  ports=""
  for _ in $(seq 1 200); do
    ports=$(/usr/bin/python3 -c '
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    line = f.readline()
if line.endswith("\n"):
    event = json.loads(line)
    print(event["port"], event["http_port"])' "$sample/peer.log" 2>/dev/null || true)
    [ -n "$ports" ] && break
    kill -0 "$peer_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$ports" ]; then
    echo "The sample quote server did not start; see $sample/peer.err" >&2
    exit 1
  fi
  read -r port http_port <<<"$ports"

  /usr/bin/python3 - "$cfg/server.json" "$sample/address" "$port" "$http_port" "$here/tests/peers/sample_web.json" \
    "$cfg/newproduct.json" "$sample/session.secret" <<'PY'
import json, os, sys
cfg, record, port, http_port, web, product, secret_file = sys.argv[1:8]
port, http_port = int(port), int(http_port)
with open(secret_file, encoding="utf-8") as f:
    secret = f.read().strip()
def rewrite(path, change):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    change(data)
    # They carry the session's secret: the user's own, as its file is.
    os.chmod(path, 0o600)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=4)
        f.write("\n")
    return data
with open(web, encoding="utf-8") as f:
    manual = json.load(f).get("manual", "")
base = "http://127.0.0.1:%d" % http_port
session = "?session=" + secret
def server(data):
    data["Data_Server"] = {"IP": "127.0.0.1", "Port": port, "Secret": secret}
    data["FileServer_Up"] = base + "/upload" + session
    data["FileServer_Down"] = base + "/download" + session
    data["qaquestionIp"] = base + session
data = rewrite(cfg, server)
# The manual's address goes to the desktop's browser, whose command line and
# history other users can read: it carries no secret, and the sample serves
# that page to anyone.
rewrite(product, lambda d: d.update(manual_pc=base + manual if manual else ""))
with open(record, "w", encoding="utf-8") as f:
    json.dump(data["Data_Server"], f)
PY
  echo "Sample quote server on 127.0.0.1:$port, its web pages, chat files and smart questions on http://127.0.0.1:$http_port (events in $sample/peer.log)"
fi

if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

# The login dialog waits for an answer; on a display nobody looks at (a
# virtual one) it would wait for ever, so say how to answer it unseen.
if [ -z "${TARVO_LOGIN_ANSWER:-}" ]; then
  echo "The login dialog waits for an answer on the display; to answer it unseen, start with TARVO_LOGIN_ANSWER=account (or guest, cancel), e.g. TARVO_LOGIN_ANSWER=account bash scripts/run.sh without a display"
fi

set +e
"$bin/Tarvo" "$@" 4>&- 5>&-
status=$?
set -e
exit "$status"
