#!/usr/bin/python3
"""Writes the seed corpora of the chat fuzz targets under tests/fuzz/corpus/.

Bodies are real protobuf encodings made by protobuf's own Python library
from the schema (shell/vorndatalayer/improto and shell/imapp/VornIm/improto,
compiled by protoc), with texts taken from the unit tests. Run again after a
schema change:

    /usr/bin/python3 tests/fuzz/make_chat_seed_corpus.py

chatmsgbody: 1 byte type index, 1 byte flags, then the body.
chatreplies: 1 byte command index, then the body.
weblinkframe: 1 byte read-size seed, 1 byte close-after, then the stream.
busmessage: the message text.
"""
import hashlib
import os
import struct
import subprocess
import sys
import tempfile

from google.protobuf import descriptor_pb2, message_factory, text_format

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CHAT_PROTO_DIR = os.path.join(ROOT, "shell", "vorndatalayer", "improto")
QUOTE_PROTO_DIR = os.path.join(ROOT, "shell", "vorndatalayer", "proto")
BODY_PROTO_DIR = os.path.join(ROOT, "shell", "imapp", "VornIm", "improto")
OUT = os.path.join(HERE, "corpus")

# The type table of fuzz_chatmsgbody.cpp.
BODY_TYPES = [1, 11, 12, 13, 14, 15, 16, 0, -1, 999]
# The command table of fuzz_chatreplies.cpp.
REPLY_COMMANDS = [
    (20001, "ProcessMsgResponse"), (20002, "GetMsgResponse"), (20003, "SetMsgReadStatusResponse"),
    (20004, "GetUnreadConversationResponse"), (20006, "MsgNotice"), (20008, "GetZG4CustomerResponse"),
    (20009, "MsgReadedNotice"), (20010, "GetReadedStatusResponse"), (20011, "GetMstTimeResponse"),
    (20012, "GetZG4CSResponse"), (21001, "GetUserBaseinfoByIdResponse"), (21002, "GetAllStaffResponse"),
    (21003, "GetAllCustomersResponse"), (21004, "GetCustomerInfoByIdResponse"),
    (21005, "GetCustomerByLabelResponse"), (21006, "StaffLabelManageResponse"),
    (21007, "StaffLabelRelationResponse"), (21008, "UpdateCustomerInfoResponse"),
    (21009, "GetStaffIdentityResponse"), (21010, "GetUserLoginStatusResponse"),
]

# Bodies from the unit tests; the voice lengths are the ones that once
# overflowed the bubble width, and all ones (not known).
BODIES = [
    (11, "TextMessage", 'content: "你好 world"'),
    (11, "TextMessage", 'content: "\\xef\\xbb\\xbf\\xf0\\x9f\\x98\\x80"'),
    (12, "VoiceMessage", 'displayName: "v" duration: 5 localUrl: ""'),
    (12, "VoiceMessage", 'displayName: "v" duration: 2147483535 localUrl: ""'),
    (12, "VoiceMessage", 'displayName: "v" duration: 2147483648 localUrl: ""'),
    (12, "VoiceMessage", 'displayName: "v" duration: 4294967295 localUrl: "x.pcm.wav"'),
    (13, "ImageMessage", 'displayName: "图.png" localUrl: "/tmp/a.png"'),
    (13, "ImageMessage", 'displayName: "p" localUrl: "/dev/zero"'),
    (13, "ImageMessage", 'displayName: "p" localUrl: "../../../../etc/passwd"'),
    (13, "ImageMessage", 'displayName: "a" width: 640 height: 480 localUrl: "" remoteUrl: "group1/M00/a.png"'),
    (14, "VideoMessage", 'displayName: "v.mp4" fileLength: 5000000000 duration: 12 width: 1280 heigh: 720 '
                         'localUrl: "" remoteUrl: "r"'),
    (15, "FileMessage", 'displayName: "d.pdf" localUrl: ""'),
    (1, "DiagnosticMessage", 'stockName: "浦发银行" stockCode: "sh600000" costPrice: 12.34 positon: "半仓"'),
]

REPLIES = [
    (21003, 'ret { err_code: 0 } customers { userinfo { uid: 7000 nickname: "c0" } valid: 1 }'),
    (21009, 'ret { err_code: 0 } staff { userinfo { uid: 660021 nickname: "me" } valid: 1 role: 21 }'),
    (20004, 'ret { err_code: 0 } unread_conversations { uid: 5000 unread_count: 4 } '
            'unread_conversations { uid: 5001 } all_unread_count: 4'),
    (20004, 'ret { err_code: 0 } unread_conversations { uid: 5000 unread_count: 4294967294 }'),
    (20010, 'ret { err_code: 0 } readed_data { tuid: 3 msgid: 33 } zg_readed_data { tuid: 4 msgid: 44 }'),
    (21002, 'ret { err_code: 0 } staffs { userinfo { uid: 5 } valid: 1 }'),
    (20001, 'ret { err_code: 3 } msg_response { touid: 8 }'),
    (20010, 'ret { err_code: 7 err_msg: "slow down" }'),
    (20006, 'svrmsgid: 1 fromuid: 2 touid: 3'),
    (20009, 'suid: 777 msgid: 500 type: 0'),
    (21003, ''),
]

BUS_TEXTS = [
    "root_frame?vorn%5Fcmd=a%26b%3Dc%3Fd", "t?a=x%20y&b=1", "t?k=%E9%9D%92", "broadcast?n=2",
    "mine?q=page", "t?", "no question mark", "t?a=1&a=2", "t?=x&&b", "t?%zz=%", "?",
    "staying?n=1",
]

WEB_TEXTS = ['{"cmd":"resize","x":0,"y":0,"width":300,"height":200}', '{"cmd":"load","url":"http://127.0.0.1/"}',
             "", "not json", '{"cmd":"show","visible":true}']


def load_classes():
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "all.pb")
        protos = ["im_msg.proto", "im_user.proto", "im_msg_body.proto"]
        subprocess.run(["protoc", "-I", CHAT_PROTO_DIR, "-I", QUOTE_PROTO_DIR, "-I", BODY_PROTO_DIR,
                        "--include_imports", "--descriptor_set_out=" + out] + protos,
                       check=True, stderr=subprocess.DEVNULL)
        files = descriptor_pb2.FileDescriptorSet()
        with open(out, "rb") as f:
            files.ParseFromString(f.read())
    return message_factory.GetMessages(files.file)


def write(folder, data):
    os.makedirs(folder, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def encode(classes, name, text):
    message = classes[name]()
    text_format.Parse(text, message)
    return message.SerializePartialToString()


def web_frame(text):
    payload = text.encode()
    return struct.pack("<i", 4 + len(payload)) + payload


def main():
    classes = load_classes()
    body_dir = os.path.join(OUT, "chatmsgbody")
    for type_, name, text in BODIES:
        body = encode(classes, "IMClient." + name, text)
        for flags in (0, 1, 3):
            write(body_dir, bytes([BODY_TYPES.index(type_), flags]) + body)
        write(body_dir, bytes([BODY_TYPES.index(type_), 1]) + body[: max(1, len(body) // 2)])
    for index in range(len(BODY_TYPES)):
        write(body_dir, bytes([index, 1]))

    reply_dir = os.path.join(OUT, "chatreplies")
    indexes = {cmd: i for i, (cmd, _) in enumerate(REPLY_COMMANDS)}
    for cmd, text in REPLIES:
        body = encode(classes, "QuoteProto." + dict(REPLY_COMMANDS)[cmd], text)
        write(reply_dir, bytes([indexes[cmd]]) + body)
        write(reply_dir, bytes([indexes[cmd]]) + body[: max(1, len(body) * 2 // 3)])
    for index in range(len(REPLY_COMMANDS)):
        write(reply_dir, bytes([index]))

    web_dir = os.path.join(OUT, "weblinkframe")
    stream = b"".join(web_frame(t) for t in WEB_TEXTS)
    for seed, close_after in ((0, 0), (1, 2), (7, 0), (200, 1)):
        write(web_dir, bytes([seed, close_after]) + stream)
    write(web_dir, bytes([3, 0]) + web_frame(WEB_TEXTS[0]) + struct.pack("<i", 3) + b"xyz")
    write(web_dir, bytes([5, 0]) + stream + struct.pack("<i", 16 * 1024 * 1024 + 1) + stream)
    write(web_dir, bytes([9, 0]) + struct.pack("<i", 64) + b"cut short")
    write(web_dir, bytes([11, 0]) + web_frame("a\0hidden") + struct.pack("<i", -1))

    bus_dir = os.path.join(OUT, "busmessage")
    for text in BUS_TEXTS:
        write(bus_dir, text.encode())
    write(bus_dir, b"t?k=\xff\xfe")
    return 0


if __name__ == "__main__":
    sys.exit(main())
