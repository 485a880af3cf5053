#pragma once

// Small steps of the window tests that run the real program against the
// sample quote server (tests/peers/quote_server_peer.py): its pages without
// the sample notice, a notice for the server to send, the program's data
// log, a click, the chat's files and picture, and the server started with
// the program's folder pointed at it. Header-only, for the tests that
// vorn_add_program_test registers.

#include "programfolder.h"
#include "programrun.h"
#include "quotepeerprocess.h"
#include "stillwindow.h"
#include "xvfbsession.h"

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QString>
#include <QStringList>

namespace SamplePeer {

// The sample's pages (sample_web.json) without its own notice, so that only
// the notices a test sends open a page; written to folder/pages.json for the
// peer's --web. Its path, or empty when it could not be written.
inline QString pagesWithoutNotice(const QString &folder)
{
    QJsonObject web = QJsonDocument::fromJson(fileBytes(QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_web.json")))
                          .object();
    web.remove(QStringLiteral("notice"));
    const QString path = folder + QStringLiteral("/pages.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(web).toJson()) <= 0)
        return {};
    return path;
}

// The peer's control op that sends a pushed message cmd with the given
// message and text.
inline QJsonObject sendOp(int cmd, const QString &message, const QString &text)
{
    return QJsonObject{{"op", "send"}, {"cmd", cmd}, {"reply", QJsonObject{{"message", message}, {"text", text}}}};
}

// The program's data log, wherever below root the user folders put it.
inline QByteArray dataLog(const QString &root)
{
    QDirIterator it(root, {QStringLiteral("datalayer.log")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QByteArray all;
    while (it.hasNext())
        all += fileBytes(it.next());
    return all;
}

// Clicks the left button times times at a point of window.
inline bool click(const XvfbSession &x, const QString &window, const QPoint &at, int times = 1)
{
    QStringList args{QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
                     QString::number(at.y()), QStringLiteral("click")};
    if (times > 1)
        args << QStringLiteral("--repeat") << QString::number(times) << QStringLiteral("--delay") << QStringLiteral("80");
    args << QStringLiteral("1");
    return x.run(QStringLiteral("xdotool"), args).ok();
}

// The picture a chat test sends: 120 x 90 of one colour that nothing else
// on the chat window uses.
inline const QColor kPictureColour(0xd0, 0x20, 0x8c);

// Saves that picture to path, for the picture dialog to pick.
inline bool writePicture(const QString &path)
{
    QImage drawn(120, 90, QImage::Format_RGB32);
    drawn.fill(kPictureColour);
    return drawn.save(path);
}

// Points the copied program's chat file addresses at the sample's HTTP side.
inline bool pointFilesAt(const QString &serverJson, int httpPort)
{
    return setJsonEntries(serverJson,
                          {{QStringLiteral("FileServer_Up"), QStringLiteral("http://127.0.0.1:%1/upload").arg(httpPort)},
                           {QStringLiteral("FileServer_Down"), QStringLiteral("http://127.0.0.1:%1/download").arg(httpPort)}});
}

// Starts the sample server with its market (at the fixed time of day of
// StillWindow) and the further arguments more (--chat, --web, --files ...),
// and lays out the program folder below root pointed at it. Empty, or what
// failed.
inline QString startSample(QuotePeerProcess &peer, const QString &root, const QStringList &more = {})
{
    if (!peer.start(StillWindow::withMarketTime(
            QStringList{QStringLiteral("--market"), QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_market.json")}
            + more)))
        return QStringLiteral("sample server: ") + peer.errorString();
    if (!prepareProgramFolder(root, QStringLiteral(TARVO_BINARY), QStringLiteral(WEB_PROGRAM_BINARY), peer.port(),
                              peer.publicKeyPem()))
        return QStringLiteral("no program folder below ") + root;
    return {};
}

// For the chat's files: the sample server with its market, chat and pages,
// keeping what is uploaded to it in kept, and the program folder below root
// with its file addresses on the server's HTTP side. Empty, or what failed.
inline QString startWithFiles(QuotePeerProcess &peer, const QString &root, const QString &kept,
                              const QStringList &more = {})
{
    const QString failed = startSample(
        peer, root,
        QStringList{QStringLiteral("--chat"), QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_chat.json"),
                    QStringLiteral("--web"), QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_web.json"),
                    QStringLiteral("--files"), kept}
            + more);
    if (!failed.isEmpty())
        return failed;
    if (peer.httpPort() <= 0)
        return QStringLiteral("the sample server has no HTTP side");
    if (!pointFilesAt(root + QStringLiteral("/bin/cfg/server.json"), peer.httpPort()))
        return QStringLiteral("file addresses not written below ") + root;
    return {};
}

} // namespace SamplePeer
