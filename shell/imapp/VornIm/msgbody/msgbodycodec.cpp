/*
 * Converts between the typed parts of a display message and the protobuf bytes of one message
 * body. Encoding fills a local protobuf message from the part that the type selects and serializes
 * it; decoding parses into a local message and copies its fields back. Unsigned wire fields hold
 * -1 as all ones, and the casts on reading restore it. The two switches must cover the same types
 * and fields, or what one writes the other loses.
 */
#include "msgbody/msgbodycodec.h"

#include "im_msg_body.pb.h"

#include <QString>

namespace {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// The length is passed explicitly, so a zero byte inside the text does not end it early.
QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// -1 ("not known") must arrive as all ones of the wire field.
quint32 wire32(int value)
{
    return static_cast<quint32>(value);
}

// The 64-bit counterpart of wire32: -1 becomes 0xFFFFFFFFFFFFFFFF.
quint64 wire64(qint64 value)
{
    return static_cast<quint64>(value);
}

bool serialize(const google::protobuf::MessageLite &message, std::string *body)
{
    body->clear();
    return message.SerializeToString(body);
}

} // namespace

namespace Imx {

// The all-ones test must come before the clamp, or an unknown duration would show as 60 seconds.
// So 0xFFFFFFFF gives -1, 75 gives 60 and 12 stays 12.
int voiceSecondsFromWire(quint32 duration)
{
    if (duration == ~quint32(0))
        return -1;
    return int(qMin(duration, quint32(kMaxVoiceSeconds)));
}

bool encodeMsgBody(const MessageDef::MessageContent &content, int type, std::string *body)
{
    // Cleared before the switch, so that a type without a body does not leave the caller's old
    // bytes behind.
    body->clear();
    switch (type) {
    case IMClient::AnalysisStock: {
        IMClient::DiagnosticMessage m;
        m.set_stockname(utf8(content.diagnosis.stockName));
        m.set_stockcode(utf8(content.diagnosis.stockCode));
        m.set_costprice(content.diagnosis.costPrice);
        m.set_positon(utf8(content.diagnosis.positon));
        return serialize(m, body);
    }
    case IMClient::Text: {
        IMClient::TextMessage m;
        m.set_content(utf8(content.text));
        return serialize(m, body);
    }
    case IMClient::Voice: {
        IMClient::VoiceMessage m;
        m.set_displayname(utf8(content.voice.displayName));
        m.set_duration(wire32(content.voice.duration));
        m.set_localurl(utf8(content.voice.localUrl));
        // An empty remote URL is left unset rather than sent as an empty string, so the decoder
        // can tell by has_remoteurl() that there was none.
        if (!content.voice.remoteUrl.isEmpty())
            m.set_remoteurl(utf8(content.voice.remoteUrl));
        return serialize(m, body);
    }
    case IMClient::Image: {
        IMClient::ImageMessage m;
        m.set_displayname(utf8(content.image.displayName));
        m.set_width(wire32(content.image.width));
        m.set_height(wire32(content.image.height));
        m.set_localurl(utf8(content.image.localUrl));
        if (!content.image.remoteUrl.isEmpty())
            m.set_remoteurl(utf8(content.image.remoteUrl));
        return serialize(m, body);
    }
    case IMClient::Video: {
        IMClient::VideoMessage m;
        m.set_displayname(utf8(content.video.displayName));
        m.set_filelength(wire64(content.video.fileLength));
        m.set_duration(wire32(content.video.duration));
        m.set_width(wire32(content.video.width));
        m.set_heigh(wire32(content.video.heigh));
        m.set_localurl(utf8(content.video.localUrl));
        if (!content.video.remoteUrl.isEmpty())
            m.set_remoteurl(utf8(content.video.remoteUrl));
        return serialize(m, body);
    }
    case IMClient::File: {
        IMClient::FileMessage m;
        m.set_displayname(utf8(content.file.displayName));
        m.set_localurl(utf8(content.file.localUrl));
        if (!content.file.remoteUrl.isEmpty())
            m.set_remoteurl(utf8(content.file.remoteUrl));
        // A length of -1 is left out here, while the video case sends it as all ones; the decoder
        // therefore tests has_filelength() for files only.
        if (wire64(content.file.fileLength) != ~quint64(0))
            m.set_filelength(wire64(content.file.fileLength));
        return serialize(m, body);
    }
    default:
        return false;
    }
}

} // namespace Imx

// Each case parses into a local message and returns before touching content if that fails, so a
// bad body leaves the caller's data as it was. On success just the part belonging to the type is
// written; the other parts keep their values.
bool decodeMsgBody(MessageDef::MessageContent &content, const std::string &body, int type)
{
    switch (type) {
    case IMClient::Text: {
        IMClient::TextMessage m;
        if (!m.ParseFromString(body))
            return false;
        content.text = fromUtf8(m.content());
        return true;
    }
    case IMClient::Voice: {
        IMClient::VoiceMessage m;
        if (!m.ParseFromString(body))
            return false;
        MessageDef::VoiceContent &voice = content.voice;
        voice.displayName = fromUtf8(m.displayname());
        voice.localUrl = fromUtf8(m.localurl());
        // Without a remote URL in the body the field keeps what content already held, so a reused
        // content object can carry over an earlier URL.
        if (m.has_remoteurl())
            voice.remoteUrl = fromUtf8(m.remoteurl());
        // Received durations are clamped here, while encodeMsgBody writes the value it is given:
        // 90 is sent as 90 but read back as 60.
        voice.duration = Imx::voiceSecondsFromWire(m.duration());
        return true;
    }
    case IMClient::Image: {
        IMClient::ImageMessage m;
        if (!m.ParseFromString(body))
            return false;
        MessageDef::ImageContent &image = content.image;
        image.displayName = fromUtf8(m.displayname());
        image.localUrl = fromUtf8(m.localurl());
        if (m.has_remoteurl())
            image.remoteUrl = fromUtf8(m.remoteurl());
        // Copied after the optional read above, so the thumbnail path follows whatever remoteUrl
        // ends up holding, including a value kept from before.
        image.thumbnailRemotePath = image.remoteUrl;
        // The cast undoes wire32: 0xFFFFFFFF on the wire becomes -1 again.
        image.width = static_cast<int>(m.width());
        image.height = static_cast<int>(m.height());
        return true;
    }
    case IMClient::Video: {
        IMClient::VideoMessage m;
        if (!m.ParseFromString(body))
            return false;
        MessageDef::VideoContent &video = content.video;
        video.displayName = fromUtf8(m.displayname());
        video.localUrl = fromUtf8(m.localurl());
        if (m.has_remoteurl())
            video.remoteUrl = fromUtf8(m.remoteurl());
        video.fileLength = static_cast<qint64>(m.filelength());
        // Unlike a voice duration, this one is not clamped to kMaxVoiceSeconds.
        video.duration = static_cast<int>(m.duration());
        video.width = static_cast<int>(m.width());
        video.heigh = static_cast<int>(m.heigh());
        return true;
    }
    case IMClient::File: {
        IMClient::FileMessage m;
        if (!m.ParseFromString(body))
            return false;
        MessageDef::FileContent &file = content.file;
        file.displayName = fromUtf8(m.displayname());
        file.localUrl = fromUtf8(m.localurl());
        if (m.has_remoteurl())
            file.remoteUrl = fromUtf8(m.remoteurl());
        // An absent length leaves fileLength untouched instead of overwriting it with the protobuf
        // default.
        if (m.has_filelength())
            file.fileLength = static_cast<qint64>(m.filelength());
        return true;
    }
    case IMClient::AnalysisStock: {
        IMClient::DiagnosticMessage m;
        if (!m.ParseFromString(body))
            return false;
        MessageDef::DiagnosisContent &diagnosis = content.diagnosis;
        diagnosis.stockName = fromUtf8(m.stockname());
        diagnosis.stockCode = fromUtf8(m.stockcode());
        diagnosis.costPrice = m.costprice();
        diagnosis.positon = fromUtf8(m.positon());
        return true;
    }
    default:
        return false;
    }
}
