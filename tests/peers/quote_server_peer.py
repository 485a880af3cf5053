#!/usr/bin/python3
"""Quote-server test peer.

An independent server side of the quote link for tests: it parses the 20-byte
frame header itself, holds an RSA private key, decrypts the first-connect body
(PKCS#1 v1.5) and every later body (AES-128-ECB, PKCS#7), answers first
connect, log-in and heartbeats, sends canned replies per command, and records
every frame it receives.

Start:  quote_server_peer.py --key server.pem --proto-dir DIR [--proto-dir DIR]
                             [--replies replies.json] [--record frames.jsonl]
                             [--port N] [--market market.json] [--chat chat.json]
It listens on 127.0.0.1 (on port N, or a free one) and prints, as its first
stdout line, {"event": "listening", "port": N}. Every later event is one JSON line on stdout
(and in the record file): connected, frame, sent, closed, error.

Control, one JSON object per stdin line:
  {"op": "drop"}                           close every client connection
  {"op": "drop", "conn": 2}                close one
  {"op": "set", "first_connect_code": 5, "first_connect_msg": "no"}
  {"op": "set", "login_code": 7, "login_msg": "bad token"}
  {"op": "reply", "cmd": 15001, "reply": REPLY}   canned reply for a command
  {"op": "queue", "cmd": 21003, "replies": [REPLY, ...]}  one reply per later
                                           request of the command, in order;
                                           then the canned reply again
  {"op": "decode", "cmd": 15001, "request": "QuoteProto.QueryCodeRequest"}
                                           decode (strictly) every request of a
                                           command into the record's "text"
  {"op": "send", "reply": REPLY, "cmd": 5555, "seq": 0}  push to every client
  {"op": "raw", "hex": "00000005..."}      raw bytes to every client
  {"op": "listen", "enabled": false}       stop (or resume) accepting
  {"op": "set", "page_delay_s": 1.0}       with --chat: answer chat pages (20002)
                                           that much later, as of when asked
  {"op": "set", "time_delay_s": 4}         answer the server time (101) that much
                                           later, as of when asked (the answer
                                           holds the time it is sent at)
  {"op": "chat_push", "from": 9002, "to": 10001, "texts": ["a", ...],
   "interval_s": 0.05}                     with --chat: the sender sends each
                                           text in turn, one every interval
                                           (stored, the receiver notified)
  {"op": "hold"}                           (with --market) stop the market's pushes and keep
                                           its prices and motion list as they are (each push
                                           left out is an event "held"); "enabled": false
                                           lets it move again
  {"op": "set", "market_time": "20:00"}    (with --market) the market's clock reads this
                                           Shanghai time of day now, and runs on from it
  {"op": "quit"}
EOF of stdin ends the peer too.

REPLY is {"message": "QuoteProto.X", "text": "<protobuf text format>"} or
{"hex": "<body bytes>"}, optionally with "request": "QuoteProto.Y" to decode
the request into the record, or a list of such objects for several frames.
A replies file maps command numbers (as strings) to REPLY.

With --market the peer also plays a small market (see sample_market.json):
it answers the server time (101) from its own clock (the machine's, or from
--market-time HH:MM[:SS] on, a Shanghai time of day it reads at its start and
runs on from, so that a client's hour-bound behaviour does not depend on when
the peer runs), quote subscriptions
(17001) and snapshots (10004) of the market's codes, short-term motion (10021)
and code search (15001), and every "push_interval_s" seconds pushes moved
prices to each live subscription under the sequence number of the request
that made it. A canned reply for a command takes precedence.

With --chat the peer also plays a small chat world (see sample_chat.json):
advisers, customers with labels, text conversations and diagnosis requests.
It answers the chat commands (20001-20012, 21001-21010) for the user who
logged in on the connection, keeps every message a client sends (a later
page returns it, and the receiver's live connections get a notice, 20006)
and records a sent text in the frame event's "chat_text". It serves no chat
files. Canned and market replies take precedence. A message sent again
under the same client id (climsgid) by the same sender is kept once: the
repeat is answered with the id and time it already has, and pages give each
message's climsgid back. Message ids are never
given out twice, also not across starts (what clients send is numbered from
the clock); with --chat-store the messages clients send are kept in that
file (JSON lines) and served again after a restart, as a server keeps its
conversations.

With --web (see sample_web.json) the peer also serves HTTP on 127.0.0.1 (a
free port, "http_port" in the listening event): GET of the file's pages
(its "manual" names the product manual's page), the chat file routes: POST
/upload keeps the form's file in --files (a folder of its own otherwise) and
answers its server path, POST /download answers a kept file by the form's
filepath (tests/peers/chat_file_server.py does the download), and the
question service's routes (as tests/peers/qa_server.py): POST
/im-qa/question answers the file's "questions" (an IMClient.QAListResponse),
POST /im-qa/answer (IMClient.GetQARequest) the chosen question's answer as a
text (an IMClient.GetQAResponse of type 11), an unknown id 404. Every HTTP
request is one event: "http" with method, path and, for an upload, the
stored name and size, for a question request "qa_id" or "error". After
each successful log-in the connection gets the file's notice (5555) whose
url is its page.

With --session-secret FILE (the run command's sample session) the ports are
for whoever can read that file: a log-in must carry the file's text as its
password, or it is refused (code 401) and the connection gets no answer to
any other command; every HTTP request must carry it as the query value
"session", or it is answered 403 without reaching a route; only a GET of the
manual's page needs none (a browser shows its address to every local user,
and it holds nothing private). The notice's url carries it. Neither the secret nor the query value reaches an event.
"""

import argparse
import base64
import glob
import hmac
import random
import importlib
import json
import os
import selectors
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler
from urllib.parse import parse_qs

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

HEADER = struct.Struct(">IHBBIQ")
HEADER_SIZE = 20
MAX_FRAME = 64 * 1024 * 1024
CMD_HEARTBEAT = 0
CMD_FIRST_CONNECT = 100
CMD_LOGIN = 1001
CMD_GET_TIME = 101
CMD_STOCK_OPTIONAL = 10004
CMD_SHORT_MOTION = 10021
CMD_QUERY_CODE = 15001
CMD_PUBLISH = 17001
PUBLISH_SUBSCRIBE = 1
PUBLISH_CANCEL = 2
CMD_MSG_NOTICE = 20006
CMD_GET_MSG = 20002
CMD_PUSH_NOTIFY = 5555
# Where the sample's chat files are said to be kept; the client strips this
# prefix when it names a downloaded file.
SAMPLE_STORE_PREFIX = "/data/im_server/filesave/sample/"


def load_schema(proto_dirs, out_dir):
    proto_dirs = [d for d in proto_dirs if os.path.isdir(d)]
    files = []
    for d in proto_dirs:
        files += sorted(glob.glob(os.path.join(d, "*.proto")))
    args = ["protoc", "--python_out=" + out_dir]
    for d in proto_dirs:
        args.append("-I" + d)
    done = subprocess.run(args + [os.path.basename(f) for f in files], capture_output=True, text=True)
    if done.returncode != 0:
        sys.stderr.write(done.stderr)
        raise SystemExit("protoc failed")
    sys.path.insert(0, out_dir)
    from google.protobuf import symbol_database
    for f in files:
        importlib.import_module(os.path.basename(f)[:-6] + "_pb2")
    return symbol_database.Default()


def read_varint(data, pos):
    value = shift = 0
    while True:
        if pos >= len(data) or shift > 63:
            raise ValueError("truncated varint")
        b = data[pos]
        pos += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, pos


def aes_key_from_first_connect(plain):
    """Field 1 of FirstConnectRequest, read by hand: the key may be any bytes."""
    pos = 0
    while pos < len(plain):
        tag, pos = read_varint(plain, pos)
        if tag & 7 != 2:
            raise ValueError("unexpected wire type %d" % (tag & 7))
        size, pos = read_varint(plain, pos)
        value = plain[pos:pos + size]
        pos += size
        if tag >> 3 == 1:
            return value
    raise ValueError("no aeskey field")


def aes_ecb_decrypt(key, body):
    if len(body) == 0 or len(body) % 16:
        raise ValueError("body of %d bytes is not whole blocks" % len(body))
    dec = Cipher(algorithms.AES(key), modes.ECB()).decryptor()
    plain = dec.update(body) + dec.finalize()
    pad = plain[-1]
    if pad < 1 or pad > 16 or plain[-pad:] != bytes([pad]) * pad:
        raise ValueError("bad padding")
    return plain[:-pad]



def shanghai_offset(time_of_day):
    """Seconds to add to the machine's clock for the Shanghai clock (UTC+8)
    to read time_of_day ("HH:MM" or "HH:MM:SS") now, on today's date there."""
    parts = [int(p) for p in time_of_day.split(":")]
    if len(parts) not in (2, 3) or not 0 <= parts[0] < 24 or not 0 <= parts[1] < 60 \
            or (len(parts) == 3 and not 0 <= parts[2] < 60):
        raise ValueError("not a time of day: %r" % time_of_day)
    wanted = parts[0] * 3600 + parts[1] * 60 + (parts[2] if len(parts) == 3 else 0)
    local = time.time() + 8 * 3600
    return wanted - local % 86400


class Market:
    """A few securities whose prices walk a little at every push."""

    def __init__(self, path, seed=None):
        # The market's clock: the machine's moved by clock_offset seconds;
        # while held, what it shows (motions) keeps the time it was held at.
        self.clock_offset = 0.0
        self.held_at = None
        self.motions_at = None  # the time of the motion list last answered
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        self.push_interval = float(data.get("push_interval_s", 3))
        self.step = float(data.get("step_ratio", 0.001))
        self.stocks = {}
        for row in data["stocks"]:
            row = dict(row)
            row["last"] = float(row.get("last", row["pre_close"]))
            self.stocks[row["code"]] = row
        self.motions = list(data.get("motions", []))
        self.random = random.Random(seed)

    def move(self):
        for row in self.stocks.values():
            pre = float(row["pre_close"])
            last = row["last"] * (1.0 + self.random.uniform(-self.step, self.step))
            # Stay within the daily limit of the exchanges.
            row["last"] = min(max(last, pre * 0.9), pre * 1.1)

    def fill_stock(self, msg, code):
        row = self.stocks[code]
        msg.stock_code = code
        msg.stock_name = row["name"]
        base = msg.stk_base
        milli = lambda yuan: int(round(yuan * 1000))
        base.pre_close_price = milli(float(row["pre_close"]))
        base.last_pice = milli(row["last"])
        base.open_price = milli(float(row.get("open", row["pre_close"])))
        base.rate = (row["last"] - float(row["pre_close"])) / float(row["pre_close"]) * 100.0
        base.update_time = int(time.strftime("%H%M%S", time.gmtime(self.shown_time() + 8 * 3600)))

    def now(self):
        return time.time() + self.clock_offset

    def shown_time(self):
        """The time the market's figures are of: frozen while it is held."""
        return self.held_at if self.held_at is not None else self.now()

    def hold(self, held):
        # Held at the motion list a client was last given, so that what it
        # shows already is what it gets again.
        if held and self.held_at is None:
            self.held_at = self.motions_at if self.motions_at is not None else self.now()
        elif not held:
            self.held_at = None

    def motions_time(self):
        """The time of a motion list answered now: frozen while held."""
        self.motions_at = self.shown_time()
        return self.motions_at

    def known(self, codes):
        return [c for c in codes if c in self.stocks]

    def search(self, word):
        word = word.strip().lower()
        found = []
        if not word:
            return found
        for code, row in self.stocks.items():
            keys = [code.lower(), code[2:].lower(), row.get("pinyin", "").lower()]
            if any(k.startswith(word) for k in keys) or word in row["name"].lower():
                found.append(row)
        return found

    def latest_motions(self, count, at):
        """Newest first at time at; the list turns by one every push interval so the line moves."""
        if not self.motions:
            return []
        turn = int(at // max(self.push_interval, 1.0)) % len(self.motions)
        ordered = self.motions[turn:] + self.motions[:turn]
        return ordered[:count] if count > 0 else ordered

def pb_varint(value):
    out = bytearray()
    while True:
        b = value & 0x7F
        value >>= 7
        if value:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def pb_text_field(number, text):
    data = text.encode("utf-8")
    return pb_varint(number << 3 | 2) + pb_varint(len(data)) + data


def text_body(text):
    """IMClient.TextMessage, written by hand: field 1, the text."""
    return pb_text_field(1, text)


def diagnosis_body(name, code, price, position):
    """IMClient.DiagnosticMessage: stock name, code, cost price (float), position."""
    return (pb_text_field(1, name) + pb_text_field(2, code) + pb_varint(3 << 3 | 5)
            + struct.pack("<f", float(price)) + pb_text_field(4, position))


def pb_varint_field(number, value):
    return pb_varint(number << 3) + pb_varint(value)


def qa_list_body(questions):
    """IMClient.QAListResponse, by hand: one QAItem (id, question) per entry."""
    out = b""
    for item in questions:
        entry = pb_varint_field(1, item["id"]) + pb_text_field(2, item["question"])
        out += pb_varint(1 << 3 | 2) + pb_varint(len(entry)) + entry
    return out


def qa_answer_body(text):
    """IMClient.GetQAResponse, by hand: type 11 (text), msg a TextMessage."""
    msg = text_body(text)
    return pb_varint_field(1, 11) + pb_varint(2 << 3 | 2) + pb_varint(len(msg)) + msg


def qa_request_number(body):
    """Field 1 (a varint) of QAListRequest or GetQARequest, the only field."""
    tag, pos = read_varint(body, 0)
    if tag != 1 << 3:
        raise ValueError("field 1 (varint) expected")
    value, pos = read_varint(body, pos)
    if pos != len(body):
        raise ValueError("bytes after field 1")
    return value


def text_of_body(body):
    """The text of a TextMessage body, or None when it is not one."""
    try:
        tag, pos = read_varint(body, 0)
        if tag != (1 << 3 | 2):
            return None
        size, pos = read_varint(body, pos)
        if pos + size != len(body):
            return None
        return body[pos:pos + size].decode("utf-8")
    except (ValueError, UnicodeDecodeError):
        return None


class ChatWorld:
    """Advisers, customers with labels, their conversations and diagnosis
    requests (see sample_chat.json); it keeps what clients send, so a sent
    text is on the next page asked for. Message ids grow with time and are
    never given out twice, also not by a later start of the sample: the
    seeded conversations keep their ids from start to start (they are the
    same messages), what arrives later is numbered from the clock."""

    KIND_TEXT = 11
    KIND_DIAGNOSIS = 1
    MSG_NORMAL = 0
    MSG_DIAGNOSIS = 1
    STATUS_PENDING = 0
    STATUS_ANSWERED = 1

    def __init__(self, path, store=None):
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        self.store = store
        self.page_size = max(1, int(data.get("page_size", 20)))
        self.staff = [dict(row) for row in data.get("staff", [])]
        self.customers = [dict(row) for row in data.get("customers", [])]
        for row in self.customers:
            row["labels"] = [int(x) for x in row.get("labels", [])]
        self.labels = {int(row["id"]): row["text"] for row in data.get("labels", [])}
        self.identity = int(data.get("staff_identity", self.staff[0]["uid"] if self.staff else 0))
        now = int(time.time())
        seeds = []
        for row in data.get("messages", []):
            seeds.append((now - int(row.get("minutes_ago", 0)) * 60, self.MSG_NORMAL, row))
        for row in data.get("diagnoses", []):
            seeds.append((now - int(row.get("minutes_ago", 0)) * 60, self.MSG_DIAGNOSIS, row))
        seeds.sort(key=lambda s: s[0])
        self.messages = []
        self.next_id = 1000
        self.seeded = False
        # (reader, peer, kind) -> id of the newest message the reader has read
        self.read_marks = {}
        for when, kind, row in seeds:
            if kind == self.MSG_NORMAL:
                msg = self.add(int(row["from"]), int(row["to"]), kind, self.KIND_TEXT,
                               text_body(row["text"]), when)
            else:
                msg = self.add(int(row["from"]), int(row["to"]), kind, self.KIND_DIAGNOSIS,
                               diagnosis_body(row["stock_name"], row["stock_code"],
                                              row.get("cost_price", 0), row.get("position", "")), when)
            if not row.get("unread") and kind == self.MSG_NORMAL:
                self.mark_read(msg["receiver"], msg["sender"], kind, msg["id"])
        self.seeded = True
        self.load_store()

    def load_store(self):
        """Plays again what clients sent before an earlier start stopped."""
        if not self.store or not os.path.exists(self.store):
            return
        with open(self.store, encoding="utf-8") as f:
            for line in f:
                try:
                    row = json.loads(line)
                    msg = dict(id=int(row["id"]), sender=int(row["sender"]), receiver=int(row["receiver"]),
                               kind=int(row["kind"]), cli_type=int(row["cli_type"]),
                               body=bytes.fromhex(row["body"]), time=int(row["time"]),
                               status=self.STATUS_PENDING, reply_to=int(row.get("reply_to", 0)),
                               climsgid=row.get("climsgid"))
                except (ValueError, KeyError, TypeError):
                    continue  # a line cut short when the peer was killed
                self.messages.append(msg)
                self.next_id = max(self.next_id, msg["id"] + 1)
                self.answered(msg)

    def keep(self, msg):
        if not self.store:
            return
        row = dict(msg, body=msg["body"].hex())
        with open(self.store, "a", encoding="utf-8") as f:
            f.write(json.dumps(row, sort_keys=True) + "\n")

    def answered(self, msg):
        """A reply to a diagnosis request answers it."""
        if not msg["reply_to"]:
            return
        for asked in self.messages:
            if asked["id"] == msg["reply_to"] and asked["kind"] == self.MSG_DIAGNOSIS:
                asked["status"] = self.STATUS_ANSWERED

    @staticmethod
    def clock_id():
        # Milliseconds since 1970: far above the seeds' ids, and above every
        # id an earlier start gave out, as long as it gave fewer than one a
        # millisecond.
        return int(time.time() * 1000)

    # -- the store --------------------------------------------------------
    def add(self, sender, receiver, kind, cli_type, body, when=None, reply_to=0, climsgid=None):
        if self.seeded:
            self.next_id = max(self.next_id, self.clock_id())
        msg = dict(id=self.next_id, sender=sender, receiver=receiver, kind=kind, cli_type=cli_type,
                   body=body, time=int(when if when is not None else time.time()),
                   status=self.STATUS_PENDING, reply_to=reply_to, climsgid=climsgid)
        self.next_id += 1
        self.messages.append(msg)
        if self.seeded:
            self.keep(msg)
        return msg

    def sent_before(self, sender, receiver, climsgid):
        """The message sender already sent to receiver under climsgid, or None."""
        if climsgid is None:
            return None
        for msg in self.messages:
            if msg["sender"] == sender and msg["receiver"] == receiver and msg.get("climsgid") == climsgid:
                return msg
        return None

    def mark_read(self, reader, peer, kind, msg_id):
        key = (reader, peer, kind)
        self.read_marks[key] = max(self.read_marks.get(key, 0), msg_id)

    def between(self, a, b, kind):
        return [m for m in self.messages if m["kind"] == kind and {m["sender"], m["receiver"]} == {a, b}]

    @staticmethod
    def page(msgs, start, end, count):
        """Newest first, ids in (end, start], at most count."""
        chosen = [m for m in msgs if end < m["id"] <= start]
        chosen.sort(key=lambda m: m["id"], reverse=True)
        return chosen[:count]

    # -- records ------------------------------------------------------------
    def person(self, uid):
        for row in self.staff + self.customers:
            if int(row["uid"]) == uid:
                return row
        return None

    @staticmethod
    def fill_base(out, row):
        out.uid = int(row["uid"])
        out.name = row.get("name", "")
        out.nickname = row.get("nickname", "")
        if row.get("url"):
            out.url = row["url"]

    def fill_staff(self, out, row):
        self.fill_base(out.userinfo, row)
        out.valid = int(row.get("valid", 1))
        out.role = int(row.get("role", 0))
        out.role_name = row.get("role_name", "")

    def fill_customer(self, out, row):
        self.fill_base(out.userinfo, row)
        out.valid = int(row.get("valid", 1))
        for key in ("remark", "age", "shares_age", "product_name", "group_name"):
            setattr(out, key, str(row.get(key, "")))
        for key in ("assets", "real_assets"):
            setattr(out, key, float(row.get(key, 0)))
        out.product_id = int(row.get("product_id", 0))
        for label in row["labels"]:
            if label in self.labels:
                item = out.labels.add()
                item.lable_id = label
                item.lable_info = self.labels[label]
                item.lable_type = 1

    @staticmethod
    def fill_msg(out, msg):
        out.svr_msg_type = msg["kind"]
        out.cli_msg_type = msg["cli_type"]
        out.msg = msg["body"]
        out.fromuid = msg["sender"]
        out.svrmsgid = msg["id"]
        out.msgtime = msg["time"]
        out.status = msg["status"]
        if msg.get("climsgid") is not None:
            out.climsgid = msg["climsgid"]


    # -- commands -------------------------------------------------------------
    def answer(self, peer, conn, cmd, plain, rec):
        """The reply message to a chat command, or None for a command it does not play."""
        handler = self.HANDLERS.get(cmd)
        if handler is None:
            return None
        request_name, reply_name, method = handler
        req = peer.message_class(request_name)()
        req.ParseFromString(plain)
        from google.protobuf import text_format
        rec["text"] = text_format.MessageToString(req, as_one_line=True, as_utf8=True)
        out = peer.message_class(reply_name)()
        out.ret.err_code = 0
        method(self, peer, conn, req, out, rec)
        return out

    def on_user_base_info(self, peer, conn, req, out, rec):
        for uid in req.uids:
            row = self.person(uid)
            if row is not None:
                self.fill_base(out.userBaseInfo.add(), row)

    def on_all_staff(self, peer, conn, req, out, rec):
        for row in self.staff:
            self.fill_staff(out.staffs.add(), row)

    def on_staff_identity(self, peer, conn, req, out, rec):
        row = self.person(self.identity) or {"uid": self.identity}
        self.fill_staff(out.staff, row)

    def on_all_customers(self, peer, conn, req, out, rec):
        start = int(req.start)
        for row in self.customers[start:start + int(req.count)]:
            self.fill_customer(out.customers.add(), row)

    def on_customer_info(self, peer, conn, req, out, rec):
        for uid in req.uids:
            row = self.person(uid)
            if row is not None and row in self.customers:
                self.fill_customer(out.Customers.add(), row)

    def on_customer_by_label(self, peer, conn, req, out, rec):
        for label in req.lable_ids:
            uids = [int(c["uid"]) for c in self.customers if label in c["labels"]]
            item = out.label_with_uid.add()
            item.lable_id = label
            item.user_count = len(uids)
            item.uids.extend(uids)

    def on_label_manage(self, peer, conn, req, out, rec):
        # 1 create, 2 delete, 3 list, 4 rename
        if req.type == 1:
            for label in req.staff_lable_info:
                new_id = max(self.labels, default=0) + 1
                self.labels[new_id] = label.lable_info
                item = out.labels.add()
                item.lable_id = new_id
                item.lable_info = label.lable_info
                item.lable_type = 1
            return
        if req.type == 2:
            for label in req.staff_lable_info:
                self.labels.pop(label.lable_id, None)
                for c in self.customers:
                    c["labels"] = [x for x in c["labels"] if x != label.lable_id]
        elif req.type == 4:
            for label in req.staff_lable_info:
                if label.lable_id in self.labels:
                    self.labels[label.lable_id] = label.lable_info
        for label_id, text in sorted(self.labels.items()):
            item = out.labels.add()
            item.lable_id = label_id
            item.lable_info = text
            item.lable_type = 1

    def on_label_relation(self, peer, conn, req, out, rec):
        # 1 attach, 2 detach
        for pair in req.labels:
            row = self.person(pair.uid)
            if row is None or row not in self.customers or pair.staff_lable_id not in self.labels:
                continue
            if req.type == 1 and pair.staff_lable_id not in row["labels"]:
                row["labels"].append(pair.staff_lable_id)
            elif req.type == 2:
                row["labels"] = [x for x in row["labels"] if x != pair.staff_lable_id]

    def on_update_customer(self, peer, conn, req, out, rec):
        row = self.person(req.customer.userinfo.uid)
        if row is None or row not in self.customers:
            out.ret.err_code = 1
            out.ret.err_msg = "no such customer".encode("utf-8")
            return
        for key in ("remark", "age", "shares_age"):
            if req.customer.HasField(key):
                row[key] = getattr(req.customer, key)
        for key in ("assets", "real_assets"):
            if req.customer.HasField(key):
                row[key] = getattr(req.customer, key)

    def on_login_status(self, peer, conn, req, out, rec):
        for uid in req.uids:
            row = self.person(uid) or {}
            item = out.userLoginStates.add()
            item.uid = uid
            item.pc_online = bool(row.get("online", False))

    def on_get_msg(self, peer, conn, req, out, rec):
        me = conn.uid
        total = 0
        for entry in req.requests:
            kind = entry.type if entry.HasField("type") else self.MSG_NORMAL
            msgs = self.between(me, entry.requid, kind)
            if entry.HasField("status"):
                msgs = [m for m in msgs if m["status"] == entry.status]
            count = entry.count if entry.HasField("count") and entry.count > 0 else self.page_size
            data = out.msgdata.add()
            data.requid = entry.requid
            for msg in self.page(msgs, entry.start, entry.end, count):
                self.fill_msg(data.detail_data.add(), msg)
                total += 1
        out.totalnum = total

    def on_process_msg(self, peer, conn, req, out, rec):
        info = req.msg_info
        kind = info.svr_msg_type if info.HasField("svr_msg_type") else self.MSG_NORMAL
        if info.cli_msg_type == self.KIND_TEXT:
            text = text_of_body(info.msg)
            if text is not None:
                rec["chat_text"] = text
        climsgid = info.climsgid if info.HasField("climsgid") else None
        for to in req.touids:
            # A repeat (a resend after a lost answer) is the message it repeats.
            msg = self.sent_before(conn.uid, to, climsgid)
            repeat = msg is not None
            if not repeat:
                msg = self.add(conn.uid, to, kind, info.cli_msg_type, info.msg,
                               reply_to=req.reply_msgid if req.HasField("reply_msgid") else 0,
                               climsgid=climsgid)
                self.answered(msg)
            item = out.msg_response.add()
            item.climsgid = info.climsgid
            item.svrmsgid = msg["id"]
            item.msgtime = msg["time"]
            item.touid = to
            if not repeat:
                peer.chat_notice(msg)

    def on_set_read(self, peer, conn, req, out, rec):
        kind = req.type if req.HasField("type") else self.MSG_NORMAL
        self.mark_read(conn.uid, req.targetuid, kind, req.msgid)

    def on_unread(self, peer, conn, req, out, rec):
        me = conn.uid
        unread = {}
        pending = {}
        for msg in self.messages:
            if msg["receiver"] != me or msg["sender"] == me:
                continue
            if msg["kind"] == self.MSG_NORMAL:
                if msg["id"] > self.read_marks.get((me, msg["sender"], self.MSG_NORMAL), 0):
                    unread.setdefault(msg["sender"], []).append(msg["id"])
            elif msg["status"] == self.STATUS_PENDING:
                pending.setdefault(msg["sender"], []).append(msg["id"])
        for uid, ids in sorted(unread.items()):
            item = out.unread_conversations.add()
            item.uid = uid
            item.unread_count = len(ids)
            item.first_msgid = min(ids)
        for uid, ids in sorted(pending.items()):
            item = out.unprocess_conversations.add()
            item.uid = uid
            item.unprocess_count = len(ids)
            item.first_msgid = min(ids)
        out.all_unread_count = sum(len(ids) for ids in unread.values())
        out.all_unprocess_count = sum(len(ids) for ids in pending.values())

    def on_zg_for_customer(self, peer, conn, req, out, rec):
        mine = [m for m in self.messages if m["kind"] == self.MSG_DIAGNOSIS
                and (m["sender"] == conn.uid or m["receiver"] == conn.uid)]
        count = req.count if req.HasField("count") and req.count > 0 else self.page_size
        for msg in self.page(mine, req.start, req.end, count):
            self.fill_msg(out.zg_msg.add(), msg)
        out.unread_count = 0

    def on_zg_answers(self, peer, conn, req, out, rec):
        for msg in self.messages:
            if msg["reply_to"] == req.send_msgid:
                self.fill_msg(out.zg_msg.add(), msg)

    def on_readed_status(self, peer, conn, req, out, rec):
        for (reader, peer_uid, kind), msg_id in sorted(self.read_marks.items()):
            if peer_uid != req.suid:
                continue
            item = (out.zg_readed_data if kind == self.MSG_DIAGNOSIS else out.readed_data).add()
            item.tuid = reader
            item.msgid = msg_id

    def on_msg_time(self, peer, conn, req, out, rec):
        for tuid in req.tuids:
            msgs = self.between(req.suid, tuid, self.MSG_NORMAL)
            if not msgs:
                continue
            item = out.msgtime_data.add()
            item.tuid = tuid
            item.first_msgtime = min(m["time"] for m in msgs)
            item.last_msgtime = max(m["time"] for m in msgs)

    HANDLERS = {
        20001: ("QuoteProto.ProcessMsgRequest", "QuoteProto.ProcessMsgResponse", on_process_msg),
        20002: ("QuoteProto.GetMsgRequest", "QuoteProto.GetMsgResponse", on_get_msg),
        20003: ("QuoteProto.SetMsgReadStatusRequest", "QuoteProto.SetMsgReadStatusResponse", on_set_read),
        20004: ("QuoteProto.GetUnreadConversationRequest", "QuoteProto.GetUnreadConversationResponse", on_unread),
        20008: ("QuoteProto.GetZG4CustomerRequest", "QuoteProto.GetZG4CustomerResponse", on_zg_for_customer),
        20010: ("QuoteProto.GetReadedStatusRequest", "QuoteProto.GetReadedStatusResponse", on_readed_status),
        20011: ("QuoteProto.GetMsgTimeRequest", "QuoteProto.GetMstTimeResponse", on_msg_time),
        20012: ("QuoteProto.GetZG4CSRequest", "QuoteProto.GetZG4CSResponse", on_zg_answers),
        21001: ("QuoteProto.GetUserBaseinfoByIdRequest", "QuoteProto.GetUserBaseinfoByIdResponse", on_user_base_info),
        21002: ("QuoteProto.GetAllStaffRequest", "QuoteProto.GetAllStaffResponse", on_all_staff),
        21003: ("QuoteProto.GetAllCustomersRequest", "QuoteProto.GetAllCustomersResponse", on_all_customers),
        21004: ("QuoteProto.GetCustomerInfoByIdRequest", "QuoteProto.GetCustomerInfoByIdResponse", on_customer_info),
        21005: ("QuoteProto.GetCustomerByLabelRequest", "QuoteProto.GetCustomerByLabelResponse", on_customer_by_label),
        21006: ("QuoteProto.StaffLabelManageRequest", "QuoteProto.StaffLabelManageResponse", on_label_manage),
        21007: ("QuoteProto.StaffLabelRelationRequest", "QuoteProto.StaffLabelRelationResponse", on_label_relation),
        21008: ("QuoteProto.UpdateCustomerInfoRequest", "QuoteProto.UpdateCustomerInfoResponse", on_update_customer),
        21009: ("QuoteProto.GetStaffIdentityRequest", "QuoteProto.GetStaffIdentityResponse", on_staff_identity),
        21010: ("QuoteProto.GetUserLoginStatusRequest", "QuoteProto.GetUserLoginStatusResponse", on_login_status),
    }


class SampleWeb:
    """The sample's HTTP side: a page for the web view and the chat files."""

    def __init__(self, path, folder, emit, port=0, secret=None):
        import chat_file_server
        import re
        from multipart_form import parse_multipart
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        self.notice = data.get("notice")
        self.pages = {k: v.encode("utf-8") for k, v in data.get("pages", {}).items()}
        # The manual is handed to the desktop's browser, whose command line
        # and history every local user may read: it holds nothing private,
        # so its address needs no secret.
        self.manual = data.get("manual", "")
        self.questions = data.get("questions", [])
        os.makedirs(folder, exist_ok=True)
        self.folder = folder
        self.emit = emit
        self.secret = secret
        self.lock = threading.Lock()
        self.stored = 0
        # Its download route reads our folder; what it would print about a
        # request becomes one of our events.
        chat_file_server.folder = folder

        def record(line, **_):
            if line.startswith("REC "):
                rec = json.loads(line[4:])
                emit(event="http", method="POST", path=rec.get("path"))

        chat_file_server.print = record
        web = self

        class Handler(chat_file_server.Handler):
            def admitted(self, method):
                """True for a request that carries the session's secret;
                any other is answered 403 here. The routes then see the
                path without its query."""
                path, _, query = self.path.partition("?")
                if method == "GET" and web.manual and path == web.manual:
                    self.path = path
                    return True
                if web.secret is not None:
                    given = parse_qs(query).get("session", [""])[0]
                    if not hmac.compare_digest(given.encode("utf-8"), web.secret.encode("utf-8")):
                        web.emit(event="http", method=method, path=path, refused="no session secret")
                        body = b"forbidden"
                        self.send_response(403)
                        self.send_header("Content-Type", "text/plain")
                        self.send_header("Content-Length", str(len(body)))
                        self.send_header("Connection", "close")
                        self.end_headers()
                        self.wfile.write(body)
                        self.close_connection = True
                        return False
                    self.path = path
                return True

            def do_GET(self):
                if not self.admitted("GET"):
                    return
                path = self.path.split("?", 1)[0]
                web.emit(event="http", method="GET", path=path)
                page = web.pages.get(path)
                if page is None:
                    self.answer(404, b"not found", "text/plain")
                else:
                    self.answer(200, page, "text/html; charset=utf-8")

            def do_POST(self):
                if not self.admitted("POST"):
                    return
                path = self.path.split("?", 1)[0]
                if path in ("/im-qa/question", "/im-qa/answer"):
                    return self.answer_question(path)
                if path != "/upload":
                    return super().do_POST()
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                try:
                    # A client that stopped mid-way sent a cut file: it is
                    # refused, never kept as if whole. Python's parser takes
                    # a form without its closing boundary, so that is checked
                    # here.
                    if len(body) != length:
                        raise ValueError("body of %d bytes, %d declared" % (len(body), length))
                    content_type = self.headers.get("Content-Type", "")
                    boundary = re.search(r'boundary="?([^";]+)"?', content_type)
                    if not boundary or not body.rstrip(b"\r\n").endswith(b"--" + boundary.group(1).encode() + b"--"):
                        raise ValueError("form without its closing boundary")
                    parts = parse_multipart(content_type, body)
                    files = [p for p in parts if p.get("name") == "file"]
                    if not files:
                        raise ValueError("no file part")
                    data = base64.b64decode(files[0]["body_b64"])
                    named = [p for p in parts if p.get("name") == "filename"]
                    name = base64.b64decode(named[0]["body_b64"]).decode("utf-8", "replace") if named else ""
                except Exception as error:
                    web.emit(event="http", method="POST", path="/upload", error=str(error))
                    self.answer(200, json.dumps({"status": {"status_code": 400}}).encode())
                    return
                stored = web.keep(name, data)
                web.emit(event="http", method="POST", path="/upload", stored=stored, size=len(data))
                self.answer(200, json.dumps({"status": {"status_code": 200},
                                             "info": SAMPLE_STORE_PREFIX + stored}).encode())

            def answer_question(self, path):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                try:
                    if self.headers.get("Content-Type", "") != "application/x-www-form-urlencoded":
                        raise ValueError("content type")
                    number = qa_request_number(body)
                except ValueError as error:
                    web.emit(event="http", method="POST", path=path, error=str(error))
                    self.answer(400, b"bad request", "text/plain")
                    return
                web.emit(event="http", method="POST", path=path, qa_id=number)
                if path == "/im-qa/question":
                    self.answer(200, qa_list_body(web.questions), "application/octet-stream")
                    return
                chosen = [q for q in web.questions if q["id"] == number]
                if not chosen:
                    self.answer(404, b"not found", "text/plain")
                else:
                    self.answer(200, qa_answer_body(chosen[0]["answer"]), "application/octet-stream")

        self.server = chat_file_server.Server(("127.0.0.1", port), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def keep(self, name, data):
        """Stores an upload under a fresh name made of safe characters only."""
        base = os.path.basename(name.replace("\\", "/"))
        safe = "".join(c if c.isascii() and (c.isalnum() or c in "._-") else "_" for c in base)
        safe = safe.lstrip(".")[-80:] or "file"
        # The folder outlives the sample: a name an earlier start stored
        # under is never taken again.
        with self.lock:
            while True:
                self.stored += 1
                stored = "%d_%s" % (self.stored, safe)
                try:
                    with open(os.path.join(self.folder, stored), "xb") as f:
                        f.write(data)
                    return stored
                except FileExistsError:
                    continue

    def notice_body(self, peer):
        if not self.notice:
            return None
        msg = peer.message_class("QuoteProto.PushNotify")()
        msg.title = self.notice.get("title", "")
        msg.alert = self.notice.get("alert", "")
        msg.url = "http://127.0.0.1:%d%s" % (self.port, self.notice.get("page", "/"))
        if self.secret is not None:
            msg.url += "?session=" + self.secret
        return msg.SerializeToString()


class Connection:
    def __init__(self, cid, sock):
        self.cid = cid
        self.sock = sock
        self.buffer = bytearray()
        self.aes_key = None
        self.uid = 0  # the user who logged in on this connection
        self.logged_in = False
        self.subscriptions = {}  # seq of the subscribing request -> codes


class Peer:
    def __init__(self, args):
        with open(args.key, "rb") as f:
            self.private_key = serialization.load_pem_private_key(f.read(), password=None)
        self.tmp = tempfile.TemporaryDirectory(prefix="quotepeer-")
        self.db = load_schema(args.proto_dir, self.tmp.name)
        self.replies = {}
        self.queued = {}
        self.request_types = {}
        if args.replies:
            with open(args.replies) as f:
                self.replies = {int(k): v for k, v in json.load(f).items()}
        self.record = open(args.record, "a") if args.record else None
        self.market = Market(args.market) if args.market else None
        if args.market_time:
            if self.market is None:
                raise SystemExit("--market-time needs --market")
            self.market.clock_offset = shanghai_offset(args.market_time)
        self.chat = ChatWorld(args.chat, args.chat_store) if args.chat else None
        self.emit_lock = threading.Lock()
        self.log_secrets = bool(getattr(args, "log_secrets", False))
        self.secret = None
        if args.session_secret:
            with open(args.session_secret, encoding="utf-8") as f:
                self.secret = f.read().strip()
            if not self.secret:
                raise SystemExit("the session secret file is empty")
        self.web = None
        if args.web:
            folder = args.files or os.path.join(self.tmp.name, "files")
            self.web = SampleWeb(args.web, folder, self.emit, args.web_port, self.secret)
        self.next_push = time.monotonic() + (self.market.push_interval if self.market else 0)
        self.first_connect = (0, "")
        self.login = (0, "")
        self.page_delay = 0.0
        self.time_delay = 0.0
        # (due, order, action): page answers held back and pushes to come
        self.timed = []
        self.timed_order = 0
        self.sel = selectors.DefaultSelector()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", args.port))
        self.listener.listen(16)
        self.listener.setblocking(False)
        self.listening = True
        self.sel.register(self.listener, selectors.EVENT_READ, "accept")
        os.set_blocking(sys.stdin.fileno(), False)
        self.stdin_parts = []
        self.sel.register(sys.stdin.buffer, selectors.EVENT_READ, "stdin")
        self.conns = {}
        self.next_id = 1
        self.running = True

    # -- events ---------------------------------------------------------
    def emit(self, **event):
        if not self.log_secrets:
            event = without_secrets(event)
        line = json.dumps(event, sort_keys=True)
        with self.emit_lock:  # the HTTP side emits from its own threads
            sys.stdout.write(line + "\n")
            sys.stdout.flush()
            if self.record:
                self.record.write(line + "\n")
                self.record.flush()

    # -- messages -------------------------------------------------------
    def message_class(self, name):
        return self.db.GetSymbol(name)

    def result_reply(self, name, result, **fields):
        msg = self.message_class(name)()
        msg.ret.err_code = result[0]
        if result[1]:
            msg.ret.err_msg = result[1].encode("utf-8")
        for k, v in fields.items():
            setattr(msg, k, v)
        return {"hex": msg.SerializeToString().hex()}

    def build_body(self, reply):
        if "hex" in reply:
            return bytes.fromhex(reply["hex"])
        from google.protobuf import text_format
        msg = self.message_class(reply["message"])()
        text_format.Parse(reply.get("text", ""), msg)
        return msg.SerializePartialToString()

    def decode(self, name, plain):
        from google.protobuf import text_format
        msg = self.message_class(name)()
        msg.ParseFromString(plain)
        return text_format.MessageToString(msg, as_one_line=True, as_utf8=True)

    # -- sample market --------------------------------------------------
    def market_reply(self, conn, cmd, plain, rec):
        """The market's answer to a request, or None for a command it does not play."""
        from google.protobuf import text_format
        seq = rec["seq"]
        if cmd == CMD_GET_TIME:
            msg = self.message_class("QuoteProto.GetTimeResponse")()
            msg.ret.err_code = 0
            msg.cur_time = int(self.market.now())
            return {"hex": msg.SerializeToString().hex()}
        if cmd == CMD_PUBLISH:
            req = self.message_class("QuoteProto.PublishRequest")()
            req.ParseFromString(plain)
            rec["text"] = text_format.MessageToString(req, as_one_line=True, as_utf8=True)
            codes = [item.stock_code for item in req.stocks if item.ptype in (0, 1)]
            msg = self.message_class("QuoteProto.PublishResponse")()
            msg.ret.err_code = 0
            if req.state == PUBLISH_CANCEL:
                for key, subscribed in list(conn.subscriptions.items()):
                    if set(subscribed) & set(codes) or not codes:
                        del conn.subscriptions[key]
            else:
                known = self.market.known(codes)
                if known:
                    conn.subscriptions[seq] = known
                for code in known:
                    self.market.fill_stock(msg.quote_arr.add(), code)
            return {"hex": msg.SerializeToString().hex()}
        if cmd == CMD_STOCK_OPTIONAL:
            req = self.message_class("QuoteProto.StockOptionalRequest")()
            req.ParseFromString(plain)
            msg = self.message_class("QuoteProto.StockOptionalResponse")()
            msg.ret.err_code = 0
            for code in self.market.known(list(req.stock_code)):
                self.market.fill_stock(msg.stk.add(), code)
            return {"hex": msg.SerializeToString().hex()}
        if cmd == CMD_SHORT_MOTION:
            req = self.message_class("QuoteProto.BatchShortMotionRequest")()
            req.ParseFromString(plain)
            msg = self.message_class("QuoteProto.BatchShortMotionResponse")()
            msg.ret.err_code = 0
            at = self.market.motions_time()
            now = int(at)
            for n, row in enumerate(self.market.latest_motions(req.count_range, at)):
                item = msg.stk.add()
                item.index = n
                item.short_type = int(row["type"])
                item.stock_code = row["code"]
                item.stock_name = row["name"]
                item.update_time_sec = now - n * 60
            msg.total_cnt = len(self.market.motions)
            return {"hex": msg.SerializeToString().hex()}
        if cmd == CMD_QUERY_CODE:
            req = self.message_class("QuoteProto.QueryCodeRequest")()
            req.ParseFromString(plain)
            rec["text"] = text_format.MessageToString(req, as_one_line=True, as_utf8=True)
            msg = self.message_class("QuoteProto.QueryCodeResponse")()
            msg.ret.err_code = 0
            for row in self.market.search(req.search_word):
                entry = msg.codes_table.add()
                entry.type = str(row.get("type", ""))
                entry.code = row["code"]
                entry.name = row["name"]
            return {"hex": msg.SerializeToString().hex()}
        return None

    def chat_notice(self, msg):
        """Tells the receiver's live connections that a message is waiting."""
        for conn in list(self.conns.values()):
            if conn.uid != msg["receiver"] or conn.aes_key is None:
                continue
            notice = self.message_class("QuoteProto.MsgNotice")()
            notice.svrmsgid = msg["id"]
            notice.fromuid = msg["sender"]
            notice.touid = msg["receiver"]
            notice.type = msg["kind"]
            self.send_frame(conn, CMD_MSG_NOTICE, 0, 0xFFFFFFFFFFFFFFFF, notice.SerializeToString())

    def later(self, delay, action):
        self.timed.append((time.monotonic() + delay, self.timed_order, action))
        self.timed_order += 1
        self.timed.sort(key=lambda t: (t[0], t[1]))

    def run_due(self):
        """Runs what is due; the seconds until the next, or None."""
        while self.timed and self.timed[0][0] <= time.monotonic():
            self.timed.pop(0)[2]()
        return max(0.0, self.timed[0][0] - time.monotonic()) if self.timed else None

    def push_chat_text(self, sender, receiver, text):
        msg = self.chat.add(sender, receiver, ChatWorld.MSG_NORMAL, ChatWorld.KIND_TEXT, text_body(text))
        self.emit(event="chat_pushed", id=msg["id"], text=text)
        self.chat_notice(msg)

    def push_market(self):
        if self.market.held_at is not None:
            # Said, so that a test can tell a push would have come by now.
            self.emit(event="held", what="push")
            return
        self.market.move()
        for conn in list(self.conns.values()):
            for seq, codes in list(conn.subscriptions.items()):
                msg = self.message_class("QuoteProto.PublishResponse")()
                msg.ret.err_code = 0
                for code in codes:
                    self.market.fill_stock(msg.quote_arr.add(), code)
                self.send_frame(conn, CMD_PUBLISH, seq, 0xFFFFFFFFFFFFFFFF, msg.SerializeToString())
                if conn.cid not in self.conns:
                    break

    # -- frames ---------------------------------------------------------
    def send_frame(self, conn, cmd, seq, uid, body, connect_type=1):
        data = HEADER.pack(HEADER_SIZE + len(body), cmd, 1, connect_type, seq, uid) + body
        try:
            conn.sock.sendall(data)
        except OSError as e:
            self.emit(event="error", conn=conn.cid, text="send failed: %s" % e)
            return
        self.emit(event="sent", conn=conn.cid, cmd=cmd, seq=seq, length=len(data))

    def send_reply(self, conn, reply, cmd, seq, uid, connect_type=1):
        for r in reply if isinstance(reply, list) else [reply]:
            self.send_frame(conn, r.get("cmd", cmd), r.get("seq", seq), uid, self.build_body(r),
                            connect_type)

    def on_frame(self, conn, header, body):
        length, cmd, flag, ctype, seq, uid = header
        rec = dict(event="frame", conn=conn.cid, length=length, cmd=cmd, flag=flag,
                   connect_type=ctype, seq=seq, uid=uid, body_hex=body.hex())
        reply = None
        from_market = False
        try:
            if cmd == CMD_HEARTBEAT:
                rec["plain_hex"] = ""
                self.emit(**rec)
                self.send_frame(conn, CMD_HEARTBEAT, seq, uid, b"", ctype)
                return
            if cmd == CMD_FIRST_CONNECT:
                plain = self.private_key.decrypt(body, padding.PKCS1v15())
                conn.aes_key = aes_key_from_first_connect(plain)
                rec["plain_hex"] = plain.hex()
                rec["aeskey_hex"] = conn.aes_key.hex()
                reply = self.result_reply("QuoteProto.FirstConnectResponse", self.first_connect)
            else:
                if conn.aes_key is None:
                    raise ValueError("encrypted frame before first connect")
                plain = aes_ecb_decrypt(conn.aes_key, body)
                rec["plain_hex"] = plain.hex()
                if cmd == CMD_LOGIN:
                    rec["text"] = self.decode("QuoteProto.UserLoginRequest", plain)
                    login = self.message_class("QuoteProto.UserLoginRequest")()
                    login.ParseFromString(plain)
                    if self.secret is not None and not hmac.compare_digest(
                            login.password.encode("utf-8"), self.secret.encode("utf-8")):
                        conn.uid = 0
                        conn.logged_in = False
                        rec["refused"] = "no session secret"
                        reply = self.result_reply("QuoteProto.UserLoginResponse", SECRET_REFUSAL, uid=uid)
                    else:
                        conn.uid = login.uid
                        conn.logged_in = self.login[0] == 0
                        reply = self.result_reply("QuoteProto.UserLoginResponse", self.login, uid=uid)
                elif self.secret is not None and not conn.logged_in:
                    # Only the session's owner gets answers.
                    rec["refused"] = "not logged in"
                else:
                    if self.queued.get(cmd):
                        reply = self.queued[cmd].pop(0)
                    else:
                        reply = self.replies.get(cmd)
                    if reply is None and self.market is not None:
                        reply = self.market_reply(conn, cmd, plain, rec)
                        from_market = reply is not None
                    if reply is None and self.chat is not None:
                        answer = self.chat.answer(self, conn, cmd, plain, rec)
                        if answer is not None:
                            reply = {"hex": answer.SerializeToString().hex()}
                    first = reply[0] if isinstance(reply, list) and reply else reply
                    if cmd in self.request_types:
                        rec["message"] = self.request_types[cmd]
                        rec["text"] = self.decode(self.request_types[cmd], plain)
                    elif isinstance(first, dict) and "request" in first:
                        rec["text"] = self.decode(first["request"], plain)
        except Exception as e:  # a bad frame is recorded, never fatal
            rec["error"] = str(e)
            self.emit(**rec)
            return
        self.emit(**rec)
        if reply is not None and cmd == CMD_GET_TIME and self.time_delay > 0:
            # The market's answer is made when it goes out: a slow server's
            # answer says its time then.
            def answer_time():
                if conn.cid not in self.conns:
                    return
                late = self.market_reply(conn, cmd, plain, dict(rec)) if from_market else reply
                self.send_reply(conn, late, cmd, seq, uid, ctype)
            self.later(self.time_delay, answer_time)
        elif reply is not None and cmd == CMD_GET_MSG and self.page_delay > 0:
            self.later(self.page_delay, lambda: conn.cid in self.conns
                       and self.send_reply(conn, reply, cmd, seq, uid, ctype))
        elif reply is not None:
            self.send_reply(conn, reply, cmd, seq, uid, ctype)
        if cmd == CMD_LOGIN and self.login[0] == 0 and self.web is not None and conn.cid in self.conns \
                and (self.secret is None or conn.logged_in):
            notice = self.web.notice_body(self)
            if notice is not None:
                self.send_frame(conn, CMD_PUSH_NOTIFY, 0, 0xFFFFFFFFFFFFFFFF, notice)

    def on_data(self, conn):
        try:
            data = conn.sock.recv(65536)
        except OSError:
            data = b""
        if not data:
            self.close(conn, "peer closed")
            return
        conn.buffer += data
        while len(conn.buffer) >= HEADER_SIZE:
            header = HEADER.unpack_from(conn.buffer)
            length = header[0]
            if length < HEADER_SIZE or length > MAX_FRAME:
                self.emit(event="error", conn=conn.cid, text="bad frame length %d" % length)
                self.close(conn, "protocol error")
                return
            if len(conn.buffer) < length:
                break
            body = bytes(conn.buffer[HEADER_SIZE:length])
            del conn.buffer[:length]
            self.on_frame(conn, header, body)
            if conn.cid not in self.conns:
                return

    def close(self, conn, why):
        if conn.cid not in self.conns:
            return
        del self.conns[conn.cid]
        self.sel.unregister(conn.sock)
        try:
            conn.sock.close()
        finally:
            self.emit(event="closed", conn=conn.cid, why=why)

    # -- control --------------------------------------------------------
    def on_command(self, cmd):
        op = cmd.get("op")
        if op == "drop":
            for conn in list(self.conns.values()):
                if cmd.get("conn") in (None, conn.cid):
                    self.close(conn, "dropped")
        elif op == "set":
            if "first_connect_code" in cmd:
                self.first_connect = (int(cmd["first_connect_code"]), cmd.get("first_connect_msg", ""))
            if "login_code" in cmd:
                self.login = (int(cmd["login_code"]), cmd.get("login_msg", ""))
            if "page_delay_s" in cmd:
                self.page_delay = max(0.0, float(cmd["page_delay_s"]))
            if "time_delay_s" in cmd:
                self.time_delay = max(0.0, float(cmd["time_delay_s"]))
            if "market_time" in cmd:
                if self.market is None:
                    self.emit(event="error", text="market_time without --market")
                    return
                self.market.clock_offset = shanghai_offset(str(cmd["market_time"]))
        elif op == "chat_push":
            if self.chat is None:
                raise ValueError("chat_push without --chat")
            sender, receiver = int(cmd["from"]), int(cmd["to"])
            interval = max(0.0, float(cmd.get("interval_s", 0)))
            for n, text in enumerate(cmd["texts"]):
                self.later(n * interval, lambda text=text: self.push_chat_text(sender, receiver, text))
        elif op == "hold":
            if self.market is None:
                self.emit(event="error", text="hold without --market")
                return
            self.market.hold(bool(cmd.get("enabled", True)))
        elif op == "reply":
            self.replies[int(cmd["cmd"])] = cmd["reply"]
        elif op == "queue":
            self.queued[int(cmd["cmd"])] = list(cmd["replies"])
        elif op == "decode":
            self.message_class(cmd["request"])  # an unknown name fails here, not per frame
            self.request_types[int(cmd["cmd"])] = cmd["request"]
        elif op == "send":
            for conn in list(self.conns.values()):
                self.send_reply(conn, cmd["reply"], int(cmd.get("cmd", 0)), int(cmd.get("seq", 0)),
                                int(cmd.get("uid", 0xFFFFFFFFFFFFFFFF)))
        elif op == "raw":
            for conn in list(self.conns.values()):
                conn.sock.sendall(bytes.fromhex(cmd["hex"]))
        elif op == "listen":
            enabled = bool(cmd.get("enabled", True))
            if enabled != self.listening:
                if enabled:
                    self.sel.register(self.listener, selectors.EVENT_READ, "accept")
                else:
                    self.sel.unregister(self.listener)
                self.listening = enabled
        elif op == "quit":
            self.running = False
            return
        else:
            self.emit(event="error", text="unknown op %r" % op)
            return
        self.emit(event="done", op=op)

    def on_stdin(self):
        try:
            data = os.read(sys.stdin.fileno(), 1 << 20)
        except BlockingIOError:
            return
        if not data:
            self.running = False
            return
        # A command of many megabytes comes in many reads: its parts are
        # joined once, when its line ends, not at every read.
        if b"\n" not in data:
            self.stdin_parts.append(data)
            return
        *lines, rest = (b"".join(self.stdin_parts) + data).split(b"\n")
        self.stdin_parts = [rest] if rest else []
        for line in lines:
            if line.strip():
                try:
                    self.on_command(json.loads(line))
                except Exception as e:
                    self.emit(event="error", text="bad command: %s" % e)

    def run(self):
        listening = dict(event="listening", port=self.listener.getsockname()[1])
        if self.web is not None:
            listening["http_port"] = self.web.port
        self.emit(**listening)
        while self.running:
            timeout = 1.0
            if self.market is not None:
                now = time.monotonic()
                if now >= self.next_push:
                    self.push_market()
                    self.next_push = now + self.market.push_interval
                timeout = max(0.0, min(timeout, self.next_push - now))
            due = self.run_due()
            if due is not None:
                timeout = min(timeout, due)
            for key, _ in self.sel.select(timeout=timeout):
                if key.data == "accept":
                    try:
                        sock, _ = self.listener.accept()
                    except BlockingIOError:
                        continue
                    sock.setblocking(True)
                    conn = Connection(self.next_id, sock)
                    self.next_id += 1
                    self.conns[conn.cid] = conn
                    self.sel.register(sock, selectors.EVENT_READ, conn)
                    self.emit(event="connected", conn=conn.cid)
                elif key.data == "stdin":
                    self.on_stdin()
                else:
                    self.on_data(key.data)
        for conn in list(self.conns.values()):
            self.close(conn, "quit")


# A log-in without the session's secret.
SECRET_REFUSAL = (401, "this sample session answers its owner only")


# What a frame event would give away to whoever reads the log: the
# session's key, the decrypted bytes and the decoded requests (the log-in's
# token and password among them), and the encrypted bytes that the key opens.
SECRET_FIELDS = ("aeskey_hex", "plain_hex", "body_hex", "text")


def without_secrets(event):
    """The event as the log may keep it: no secret fields, and an address's
    query keeps its names but not its values (a token travels there)."""
    kept = {k: v for k, v in event.items() if k not in SECRET_FIELDS}
    path = kept.get("path")
    if isinstance(path, str) and "?" in path:
        base, query = path.split("?", 1)
        kept["path"] = base + "?" + "&".join(part.split("=", 1)[0] for part in query.split("&"))
    return kept


def main():
    # Its log, its store and the uploaded files are the user's own, whatever
    # the umask it was started with.
    os.umask(0o077)
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--key", required=True, help="PEM RSA private key of the server")
    parser.add_argument("--proto-dir", action="append", required=True, help="folder of .proto files")
    parser.add_argument("--replies", help="JSON file: command -> canned reply")
    parser.add_argument("--record", help="append every event as a JSON line to this file")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (default: a free one)")
    parser.add_argument("--market", help="JSON file of a small market to play (see the doc string)")
    parser.add_argument("--market-time", help="with --market: the Shanghai time of day (HH:MM[:SS]) its clock "
                        "reads at the start; it runs on from there (default: the machine's clock)")
    parser.add_argument("--chat", help="JSON file of a small chat world to play (see the doc string)")
    parser.add_argument("--web", help="JSON file of the pages and notice to serve over HTTP (see the doc string)")
    parser.add_argument("--files", help="folder that keeps the uploaded chat files (with --web)")
    parser.add_argument("--web-port", type=int, default=0,
                        help="port of the HTTP side (with --web; default: a free one), so a restart keeps it")
    parser.add_argument("--chat-store", help="file that keeps the messages clients send (with --chat), "
                        "so that a later start serves them again")
    parser.add_argument("--session-secret",
                        help="file whose text every log-in must carry as its password and every HTTP request "
                        "as its query value \"session\" (see the doc string)")
    parser.add_argument("--log-secrets", action="store_true",
                        help="for tests that check the bytes: also record each session's key, the decrypted "
                        "frames and the decoded requests, the log-in's token included")
    Peer(parser.parse_args()).run()


if __name__ == "__main__":
    main()
