#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets under tests/fuzz/corpus/.

Bodies are real protobuf encodings made by protobuf's own Python library
from the schema (shell/vorndatalayer/proto, compiled by protoc), and from
message texts the unit tests use. Run again after a schema change:

    /usr/bin/python3 tests/fuzz/make_seed_corpus.py

Reply-dispatcher inputs: 2 bytes command (big-endian), 1 byte record type,
then the body. Frame-cutter inputs: 1 byte chunking seed, then the stream.
Quote-reply inputs: 1 byte parse method, then a JSON reply taken from the
parser's unit test.
"""
import hashlib
import os
import re
import struct
import subprocess
import sys
import tempfile

from google.protobuf import descriptor, descriptor_pb2, message_factory, text_format

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PROTO_DIR = os.path.join(ROOT, "shell", "vorndatalayer", "proto")
OUT = os.path.join(HERE, "corpus")

# Command, message, kind: the table the dispatcher works from.
COMMANDS = [
    (101, "GetTimeResponse"), (1003, "UserLoginKickInfo"), (5555, "PushNotify"), (5556, "CmsInfoMsg"),
    (10003, "BatchGetStockResponse"), (10004, "StockOptionalResponse"), (10005, "GetKLineResponse"),
    (10006, "GetZhubiResponse"), (10007, "MoneyOptionalResponse"), (10008, "BatchGetMoneyResponse"),
    (10009, "GetTimeKLineResponse"), (10010, "GetStockRiseFallInfoResponse"),
    (10011, "BiddingOptionalResponse"), (10012, "BatchGetBiddingResponse"),
    (10013, "BiddingBlockOptionalResponse"), (10014, "BatchGetBiddingBlockResponse"),
    (10015, "GetBiddingQuoteKlineResponse"), (10018, "BatchGetMoneyAbnormalResponse"),
    (10019, "BlockMoneyAbnoramlResponse"), (10020, "MoneyAbnormalOptionalResponse"),
    (10021, "BatchShortMotionResponse"), (10022, "RFMonitorNumInfoOptionalResponse"),
    (10023, "BatchRFMonitorResponse"), (10025, "GetFenJiaResponse"), (10026, "MoneyFieldLineResponse"),
    (10027, "MidAbnormalResponse"), (10028, "BlockMoneyAbnormalPCResponse"), (10030, "YearFirstKLineResponse"),
    (10035, "GetMarketSampleInfoResponse"), (10036, "GetMarketDetailInfoResponse"),
    (10037, "GetExpertBlockResponse"), (10038, "ExpertBlockRankResponse"), (10039, "ExpertBlockCycleResponse"),
    (10040, "ExpertBlockUpDownResponse"), (10041, "ExpertBlockInfoResponse"),
    (10042, "ExpertBlockSpecialStockResponse"), (10043, "ExpertBlockMotionResponse"),
    (10044, "PressureLineResponse"), (15001, "QueryCodeResponse"), (17001, "PublishResponse"),
    (17002, "WarnResponse"), (17003, "WarnQueryResponse"), (17004, "WarnResponse"), (17005, "WarnResponse"),
    (17006, "WarnDoneQueryResponse"), (17007, "WarnDoneQueryFlagResponse"), (18001, "GetZhibiaoResponse"),
    (18002, "GetZhibiaoResponse"), (18003, "GetZhibiaoResponse"), (18004, "GetZhibiaoResponse"),
    (19001, "BroadCastTradeDayMsg"), (22005, "WarnResponse"), (22006, "WarnResponse"), (22007, "WarnResponse"),
    (22012, "BuySellResponseAdd"), (22013, "CostPriceResponseAdd"), (22014, "StockPoolsResponseAdd"),
    (22015, "HotStockSelectToTalItemResponse"), (22016, "HotStockSelectItemResponse"),
    (22017, "HotStockSelectStockResponse"), (22018, "JingXuanPoolsResponse"),
    (22020, "JingXuanPoolsResponse"), (22021, "JingXuanPoolsResponse"), (22022, "CostPriceVipResponse"),
    (25001, "GetCpgjResponse"), (26001, "GetSightingResponse"), (27001, "GetFSLDResponse"),
    (27003, "GetFSLDCCResponse"), (28001, "GetCbfbResponse"), (28002, "GetMoneyLineResponse"),
    (28003, "GetCbfbResponseNew"), (29001, "VornTimerPeriodBlockResponse"),
    (29101, "GetVornMarketMoneyResponse"),
]

# Message texts taken from the unit tests.
FIXTURES = [
    (10040, 0, "upDownList { blockCode: \"bk0475\" tradingDay: 20261216 limitUpNum: 4 upSixEight: 3 "
               "upZeroTwo: 4 downTwoZero: 6 lessEight: 1 } upDownList { graterEight: 2147483647 upSixEight: 1 }"),
    (28003, 0, "ret { err_code: 0 } cbfblist { tradingday: 20261216 "
               "cb_list { volume: 4294967296 turnover: 2.5 start_price: 10 end_price: 10.5 Maxord_vol: 11 } "
               "winnerdatas { price: 10.25 rate: 0.4 } costdatas { costrate: 90 low_price: 8 high_price: 13 } "
               "linedata { yali_price: 12.5 } con_rate { rate: 0.33 } kindrate { totkind { Max_rate: 0.1 } } }"),
    (22022, 0, "ret { err_code: 0 } code: \"sh600000\" costinfo { upserttime: 100 "
               "costprices { costtype: 1 costprice: 10.5 } costprices { costtype: 9 costprice: 99 } } costinfo { }"),
    (29101, 0, "ret { err_code: 0 } list { timestamp: 1797470000 minuteInfo { activeNetput: 5 } "
               "totalInfo { activeNetput: 100 mainNetput: 200 minNetput: -300 } } list { }"),
    (10036, 0, "ret { err_code: 0 } detailInfo { stockCode: \"sh000001\" upLimitNum: 0 downLimitNum: 12 "
               "lastDiffTurnoverList { updateTime: 930 diffTurnover: 1000 } }"),
    (19001, 0, "trade_day: 20240108 trade_type: 1"),
    (1003, 0, "uid: 660021 device_type: 2 kick_desc: \"elsewhere\""),
]


def load_classes():
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "all.pb")
        protos = sorted(f for f in os.listdir(PROTO_DIR) if f.endswith(".proto"))
        subprocess.run(["protoc", "-I", PROTO_DIR, "--include_imports", "--descriptor_set_out=" + out] + protos,
                       check=True, stderr=subprocess.DEVNULL)
        files = descriptor_pb2.FileDescriptorSet()
        with open(out, "rb") as f:
            files.ParseFromString(f.read())
    return message_factory.GetMessages(files.file)


def fill(message, depth, salt):
    """Sets every field: scalars to small varied values, two entries in
    repeated fields, nested messages a few levels deep."""
    FD = descriptor.FieldDescriptor
    for i, field in enumerate(message.DESCRIPTOR.fields):
        value = salt * 7 + i + 1
        repeated = field.label == FD.LABEL_REPEATED
        if field.type == FD.TYPE_MESSAGE:
            if depth >= 3:
                continue
            if repeated:
                for k in range(2):
                    fill(getattr(message, field.name).add(), depth + 1, salt + k + 1)
            else:
                fill(getattr(message, field.name), depth + 1, salt + 1)
            continue
        if field.type == FD.TYPE_ENUM:
            scalar = field.enum_type.values[value % len(field.enum_type.values)].number
        elif field.type in (FD.TYPE_STRING,):
            scalar = "sh60%04d" % value
        elif field.type == FD.TYPE_BYTES:
            scalar = ("sz00%04d" % value).encode()
        elif field.type == FD.TYPE_BOOL:
            scalar = bool(value % 2)
        elif field.type in (FD.TYPE_FLOAT, FD.TYPE_DOUBLE):
            scalar = value + 0.25
        elif field.type in (FD.TYPE_INT32, FD.TYPE_SINT32, FD.TYPE_SFIXED32, FD.TYPE_INT64, FD.TYPE_SINT64,
                            FD.TYPE_SFIXED64):
            scalar = value * 1000 if field.name != "err_code" else 0
        else:
            scalar = value * 1000
        if repeated:
            getattr(message, field.name).extend([scalar, scalar])
        else:
            setattr(message, field.name, scalar)


def write(folder, data):
    os.makedirs(folder, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def dispatcher_input(cmd, record_type, body):
    return struct.pack(">HB", cmd, record_type) + body


def frame(cmd, seq, body):
    return struct.pack(">IHBBIQ", 20 + len(body), cmd, 1, 1, seq, 0xFFFFFFFFFFFFFFFF) + body


# The parse methods of the quote-HTTP reply parser, in the fuzz target's order
# (tests/helpers/quotereplyparsers.h).
QUOTE_PARSERS = 23
QUOTE_TEST = os.path.join(ROOT, "tests", "auto", "quotehttpcenter", "quotehttpjsonparser",
                          "tst_quotehttpjsonparser.cpp")


def quote_reply_seeds():
    folder = os.path.join(OUT, "quotereplies")
    with open(QUOTE_TEST, encoding="utf-8") as f:
        source = f.read()
    # Adjacent raw literals form one reply, as in the test.
    replies = set()
    for run in re.findall(r'(?:R"\((?:.*?)\)"\s*)+', source, re.S):
        text = "".join(re.findall(r'R"\((.*?)\)"', run, re.S))
        if text.startswith("{") and '"code"' in text:
            replies.add(text.encode())
    for reply in sorted(replies):
        for method in range(QUOTE_PARSERS):
            write(folder, bytes([method]) + reply)


def main():
    quote_reply_seeds()
    classes = load_classes()
    dispatcher = os.path.join(OUT, "replydispatcher")
    cutter = os.path.join(OUT, "framecutter")
    bodies = []
    for cmd, name in COMMANDS:
        cls = classes["QuoteProto." + name]
        full = cls()
        fill(full, 0, cmd % 13)
        failing = cls()
        if "ret" in cls.DESCRIPTOR.fields_by_name:
            failing.ret.err_code = 3
            failing.ret.err_msg = b"busy"
        record_types = [0, 1, 2, 3, 4, 5, 100] if cmd == 10003 else [0]
        for rt in record_types:
            for body in (b"", full.SerializePartialToString(), failing.SerializePartialToString()):
                write(dispatcher, dispatcher_input(cmd, rt, body))
        # Cut short in the middle: a body that does not parse.
        encoded = full.SerializePartialToString()
        write(dispatcher, dispatcher_input(cmd, 0, encoded[: max(1, len(encoded) * 2 // 3)]))
        bodies.append((cmd, encoded))
    for cmd, rt, text in FIXTURES:
        message = classes["QuoteProto." + dict(COMMANDS)[cmd]]()
        text_format.Parse(text, message)
        write(dispatcher, dispatcher_input(cmd, rt, message.SerializePartialToString()))

    # The frame from the socket that once overflowed the 10040 totals.
    raw = bytes.fromhex("0000001e2738010100000007ffffffffffffffff120820ffffffff072801")
    stream = b"".join(frame(cmd, 7, body) for cmd, body in bodies[:6])
    for seed in (0, 1, 7, 200):
        write(cutter, bytes([seed]) + raw)
        write(cutter, bytes([seed]) + stream)
        write(cutter, bytes([seed]) + raw + raw[:25])
    write(cutter, bytes([3]) + frame(101, 1, b"") + struct.pack(">I", 19) + b"\0" * 16)
    write(cutter, bytes([9]) + raw + struct.pack(">I", 64 * 1024 * 1024 + 1) + b"\0" * 16 + raw)
    return 0


if __name__ == "__main__":
    sys.exit(main())
