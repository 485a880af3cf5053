// Fuzz entry point for the chat message body, the way a received message
// goes: decoded from its bytes, turned into a display message together with
// its server record, and drawn by the conversation's text browser.
//
// Input: one byte message type (an index into kTypes), one byte of flags
// (bit 0: the message is the peer's, bit 1: a diagnosis conversation), then
// the body bytes.
//
// What must hold, whatever the bytes:
// - no crash and no undefined behaviour (the sanitizers watch);
// - types without a body decode nothing;
// - a voice length is either unknown (-1) or 0 to kMaxVoiceSeconds, and its
//   bubble is never wider than the base width plus that many pixels;
// - the local picture of a received image is empty or a plain file inside
//   the chat's download folder;
// - a text read back from the hexadecimal of its UTF-8 bytes, as emoji
//   pictures are named, is the same text (a leading byte-order mark included).
#include "helpers/emojitext.h"
#include "helpers/imhelpers.h"
#include "immessagepage/textbrowser.h"
#include "immsgmanager/imrecords.h"
#include "msgbody/msgbodycodec.h"
#include "vornuserdatamgr.h"

#include <google/protobuf/stubs/logging.h>

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextFrame>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr quint64 kSelf = 1001;
constexpr quint64 kPeer = 2002;
constexpr int kVoiceBaseWidth = 113;
// Messages drawn before the browser starts over, so memory stays bounded.
constexpr int kMessagesPerPage = 200;

const int kTypes[] = {1, 11, 12, 13, 14, 15, 16, 0, -1, 999};

[[noreturn]] void fail(const char *what, int type)
{
    std::fprintf(stderr, "chat message body: %s (type %d)\n", what, type);
    std::abort();
}

struct Harness
{
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<Imx::TextBrowser> browser;
    QString pictureFolder;
    int drawn = 0;
    qint64 nextId = 1;
};

Harness *harness()
{
    static Harness *h = nullptr;
    if (h)
        return h;
    h = new Harness;
    static int argc = 1;
    static char name[] = "fuzz_chatmsgbody";
    static char *argv[] = {name, nullptr};
    google::protobuf::SetLogHandler(nullptr);
    // One warning per broken input would drown the fuzzer's own output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    qputenv("QT_QPA_PLATFORM", "offscreen");
    h->app = std::make_unique<QApplication>(argc, argv);
    h->home = std::make_unique<QTemporaryDir>();
    VornUserDataMgr::getInstance()->setBaseDir(h->home->path());
    VornUserDataMgr::getInstance()->setCurrentUserId(QString::number(kSelf));
    h->pictureFolder = QFileInfo(VornUserDataMgr::getInstance()->getImSrcSourceDir(false)).canonicalFilePath()
                       + QLatin1Char('/');
    h->browser = std::make_unique<Imx::TextBrowser>();
    h->browser->resize(600, 400);
    return h;
}

void checkVoice(const MessageDef::VoiceContent &voice, int type)
{
    if (voice.duration != -1 && (voice.duration < 0 || voice.duration > Imx::kMaxVoiceSeconds))
        fail("voice length out of range", type);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    Harness *h = harness();
    const int type = kTypes[data[0] % (sizeof(kTypes) / sizeof(kTypes[0]))];
    const bool received = data[1] & 1;
    const unsigned int headKind = (data[1] & 2) ? 1u : 0xFFFFFFFFu;
    const std::string body(reinterpret_cast<const char *>(data + 2), size - 2);

    MessageDef::MessageContent content;
    const bool decoded = decodeMsgBody(content, body, type);
    const bool hasBody = type == 1 || (type >= 11 && type <= 15);
    if (decoded && !hasBody)
        fail("a type without a body decoded", type);
    checkVoice(content.voice, type);
    if (decoded && type == 11 && !content.text.isEmpty()
        && Imx::emojiTextFromCode(QString::fromLatin1(content.text.toUtf8().toHex())) != content.text)
        fail("a text does not survive its emoji code", type);

    MsgData record;
    record.msg = body;
    record.cli_msg_type = type;
    record.svr_msg_type = (data[1] & 2) ? 1 : 0;
    record.fromuid = received ? kPeer : kSelf;
    record.svrmsgid = h->nextId++;
    record.msgtime = 1765000000;
    Imx::MessageOwner owner;
    owner.selfUid = kSelf;
    const QList<MessageDef::Message> messages = Imx::convertToMessageList({record}, kPeer, headKind, owner);
    if (messages.size() != 1)
        fail("one record gave another number of messages", type);
    const MessageDef::Message &message = messages.first();
    checkVoice(message.content.voice, type);
    const QString &picture = message.content.image.localUrl;
    if (received && message.dataType == 13 && !picture.isEmpty()
        && (!picture.startsWith(h->pictureFolder) || !QFileInfo(picture).isFile()))
        fail("a received picture outside the download folder", type);

    if (h->drawn++ >= kMessagesPerPage) {
        h->browser->clear();
        h->browser->resetView();
        h->drawn = 0;
    }
    // Own pictures are files this user picked; only a peer's path is hostile,
    // and a path of ours may name anything.
    MessageDef::Message shown = message;
    if (!received)
        shown.content.image.localUrl.clear();
    h->browser->addMessage(shown, true);
    if (shown.dataType == 12) {
        QTextFrame *frame = h->browser->bodyFrame(shown.svrmsgid);
        // The frame's fixed width holds its side margin as well as the bubble.
        const QTextFrameFormat format = frame ? frame->frameFormat() : QTextFrameFormat();
        if (frame
            && format.width().rawValue() - format.leftMargin() - format.rightMargin()
                > kVoiceBaseWidth + Imx::kMaxVoiceSeconds)
            fail("voice bubble wider than the longest voice message", type);
    }
    return 0;
}
