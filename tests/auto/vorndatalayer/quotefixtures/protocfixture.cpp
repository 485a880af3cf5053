/*
 * Converts messages between protobuf text format and wire bytes by running the protoc executable
 * as a child process. encode() and decode() differ only in the mode they hand to run(), which
 * looks up the .proto file of the type, writes the input to protoc's standard input and returns
 * its standard output. parse() builds on encode() and loads the bytes into a generated message.
 * Callers should judge success by the error string, because a message without fields also encodes
 * to an empty array.
 */
#include "protocfixture.h"

#include <QProcess>
#include <QStringList>

#include <google/protobuf/descriptor.h>

namespace ProtocFixture {

namespace {

constexpr auto kProtocTimeoutMs = 20 * 1000;

QString protoDir()
{
    return QStringLiteral(VORN_SOURCE_DIR "/shell/vorndatalayer/proto");
}

QString imProtoDir()
{
    return QStringLiteral(VORN_SOURCE_DIR "/shell/vorndatalayer/improto");
}

// protoc names the file that holds a message type, so it must be told which
// file to load; the generated descriptors know it.
QString fileOf(const QString &type)
{
    // The lookup finds only types whose generated code is linked into this program; others give
    // null, which becomes an empty file name.
    const auto *descriptor = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
        ("QuoteProto." + type).toStdString());
    return descriptor ? QString::fromStdString(descriptor->file()->name()) : QString();
}

QByteArray run(const QString &mode, const QString &type, const QByteArray &input, QString *error)
{
    const QString file = fileOf(type);
    if (file.isEmpty()) {
        if (error)
            *error = QStringLiteral("unknown message type ") + type;
        return {};
    }
    QProcess p;
    p.start(QStringLiteral(VORN_PROTOC),
            {QStringLiteral("-I") + protoDir(), QStringLiteral("-I") + imProtoDir(),
             QStringLiteral("--%1=QuoteProto.%2").arg(mode, type), file});
    if (!p.waitForStarted(kProtocTimeoutMs)) {
        if (error)
            *error = QStringLiteral("protoc did not start");
        return {};
    }
    p.write(input);
    // protoc reads its input up to end of file, so without this it would sit waiting until the
    // timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(kProtocTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        if (error)
            *error = QStringLiteral("protoc timed out");
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return p.readAllStandardOutput();
}

} // namespace

QByteArray encode(const QString &type, const QByteArray &text, QString *error)
{
    return run(QStringLiteral("encode"), type, text, error);
}

QByteArray decode(const QString &type, const QByteArray &bytes, QString *error)
{
    return run(QStringLiteral("decode"), type, bytes, error);
}

bool parse(google::protobuf::Message &message, const QByteArray &text, QString *error)
{
    const QString type = QString::fromStdString(message.GetDescriptor()->name());
    QString runError;
    const QByteArray bytes = encode(type, text, &runError);
    // Decided on the error text, since zero bytes are a valid encoding.
    if (!runError.isEmpty()) {
        if (error)
            *error = runError;
        return false;
    }
    // The partial parse accepts a message that lacks required fields.
    if (!message.ParsePartialFromArray(bytes.constData(), bytes.size())) {
        if (error)
            *error = QStringLiteral("protoc's bytes do not parse as ") + type;
        return false;
    }
    return true;
}

} // namespace ProtocFixture
