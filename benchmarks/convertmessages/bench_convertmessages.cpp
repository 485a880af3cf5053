// Converting 1,000 server records to display messages, against parsing their
// bodies alone. Prints both times and their ratio (aim: at most 3).

#include "helpers/imhelpers.h"
#include "im_msg_body.pb.h"
#include "msgbody/msgbodycodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <limits>

namespace {

constexpr int kRecords = 1000;
constexpr int kRounds = 200;

// Builds the one input that both sides of the comparison read. Bodies are encoded here, outside
// the timed part, so the encoder's cost is in neither figure.
QVector<MsgData> makeRecords()
{
    QVector<MsgData> records(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        MessageDef::MessageContent content;
        // Types run 11 to 15 in turn, 200 records of each; the switch in parseAll must know the
        // same five, with 15 falling to its default.
        const int type = 11 + i % 5;
        content.text = QStringLiteral("消息 %1 with some text").arg(i);
        // All four attachments are filled alike, so the content needs no branch on the type.
        content.voice.displayName = content.image.displayName = content.video.displayName = content.file.displayName
            = QStringLiteral("file-%1.bin").arg(i);
        content.voice.remoteUrl = content.image.remoteUrl = content.video.remoteUrl = content.file.remoteUrl
            = QStringLiteral("/data/im_server/filesave/2026/%1").arg(i);
        Imx::encodeMsgBody(content, type, &records[i].msg);
        records[i].cli_msg_type = type;
        // Odd records come from uid 1, which main sets as the owner's own uid, even ones from uid
        // 2: half are sent and half received.
        records[i].fromuid = (i % 2) ? 1 : 2;
        records[i].svrmsgid = i;
        records[i].msgtime = 1700000000u + unsigned(i);
        records[i].status = 1000;
    }
    return records;
}

qint64 elapsed(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QVector<MsgData> records = makeRecords();
    Imx::MessageOwner owner;
    owner.selfUid = 1;
    // A constant answer keeps the cost of a real head picture lookup out of the conversion time.
    owner.headIcon = [](qint64, unsigned int) { return QStringLiteral("/head.png"); };

    // Both lambdas add their results here and the sum is printed at the end, so the work has a
    // visible use and cannot be optimised away.
    int sink = 0;
    const auto convertAll = [&] { sink += Imx::convertToMessageList(records, 2, 0xFFFFFFFFu, owner).size(); };
    // The message objects are made anew for each record. ParseFromString returns a bool, so a
    // round in which all bodies parse adds 1,000 to sink.
    const auto parseAll = [&] {
        for (const MsgData &record : records) {
            switch (record.cli_msg_type) {
            case 11: { IMClient::TextMessage m; sink += m.ParseFromString(record.msg); break; }
            case 12: { IMClient::VoiceMessage m; sink += m.ParseFromString(record.msg); break; }
            case 13: { IMClient::ImageMessage m; sink += m.ParseFromString(record.msg); break; }
            case 14: { IMClient::VideoMessage m; sink += m.ParseFromString(record.msg); break; }
            default: { IMClient::FileMessage m; sink += m.ParseFromString(record.msg); break; }
            }
        }
    };
    // Rounds interleaved, best of each: both sides see the same machine load.
    qint64 convert = std::numeric_limits<qint64>::max();
    qint64 parse = std::numeric_limits<qint64>::max();
    for (int round = 0; round < kRounds; ++round) {
        convert = std::min(convert, elapsed(convertAll));
        parse = std::min(parse, elapsed(parseAll));
    }
    QTextStream out(stdout);
    // The times are cut to whole microseconds (1,999 ns prints as 1), but the ratio is taken from
    // the nanoseconds. The max with 1 keeps the divisor from being zero.
    out << "convertToMessageList " << kRecords << " records: " << convert / 1000 << " us\n"
        << "parsing the bodies alone: " << parse / 1000 << " us\n"
        << "ratio: " << double(convert) / double(std::max<qint64>(parse, 1)) << " (aim <= 3)\n"
        << "(" << sink << ")\n";
    return 0;
}
