// One group message of text and five pictures to 5,000 customers: how many
// chat requests it makes, and how many bytes the pictures cost on the wire
// (as the Python chat file server parses the uploads) as a ratio to the size
// of the five files.

#include "datamgr/iminnerdatamgr.h"
#include "groupsending/customtablewidget.h"
#include "groupsending/groupsendingpage.h"
#include "imhttprequest/imhttprequest.h"
#include "immessagepage/textedit.h"
#include "immsgmanager/immsgmanager.h"
#include "pythonpeer.h"
#include "vornuserdatamgr.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kReceivers = 5000;
constexpr int kPictures = 5;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Keeps the user data in the temporary folder, so a run neither reads nor changes a real
    // user's files.
    VornUserDataMgr::getInstance()->setBaseDir(dir.filePath(QStringLiteral("base")));

    QProcess server;
    const QString served = dir.filePath(QStringLiteral("served"));
    QDir().mkpath(served);
    // The port is known only once the server is up, so the addresses below can be set only after
    // this; 0 means that it did not start.
    const quint16 port = PythonPeer::start(server, QStringLiteral(VORN_SOURCE_DIR "/tests/peers/chat_file_server.py"),
                                           {QStringLiteral("--folder"), served});
    if (port == 0) {
        std::fprintf(stderr, "chat file server did not start\n");
        return 1;
    }
    IMHttpRequest::instance()->setAddress(QStringLiteral("http://127.0.0.1:%1/up/ok").arg(port),
                                          QStringLiteral("http://127.0.0.1:%1/down/ok").arg(port));
    int requests = 0;
    // Set before sendMsg so that no request is missed. Only command 20001 is counted; other
    // requests pass by without changing the figure.
    IMMsgManager::instance()->setRequestRecorderForTest([&requests](const IMMsgManager::TestRequest &r) {
        if (r.cmd == 20001)
            ++requests;
    });

    QVector<Imx::InnerCustomer> contacts;
    // The uids run from 300000 to 304999, all different, so no receiver can be taken for a repeat
    // of another.
    for (int i = 0; i < kReceivers; ++i) {
        Imx::InnerCustomer c;
        c.customer.userinfo.uid = quint64(300000 + i);
        contacts << c;
    }
    qint64 fileBytes = 0;
    QStringList pictures;
    for (int p = 0; p < kPictures; ++p) {
        // Widths of 400 to 440 pixels and a pattern that depends on p make the five files differ,
        // so none can pass for a copy of another.
        QImage image(400 + 10 * p, 300, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 7 + p) & 255, (y * 3) & 255, (x ^ y) & 255));
        const QString path = dir.filePath(QStringLiteral("pic%1.png").arg(p));
        image.save(path);
        // Taken from the saved file, since the PNG's size is known only after compression. The sum
        // is the divisor of the upload ratio.
        fileBytes += QFileInfo(path).size();
        pictures << path;
    }

    Imx::GroupSendingPage page;
    page.slotAddUserItem(contacts);
    page.input()->insertTextAtCursor(QStringLiteral("今日策略更新，请查收。"));
    for (const QString &path : pictures)
        page.input()->insertImageFile(path);

    QElapsedTimer clock;
    clock.start();
    page.sendMsg();
    // Adding 199 before the integer division rounds up: 5,199 / 200 = 25 groups of receivers,
    // times one text and five pictures makes 150 requests.
    const int expected = (1 + kPictures) * ((kReceivers + 199) / 200);
    QDeadlineTimer deadline(120000);
    // sendMsg only starts the work; the rest needs the event loop, which is turned here for up to
    // 20 ms at a time. After 120 s the run goes on with whatever was counted, and the printed
    // figures show the gap.
    while (requests < expected && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Read before the server's output is collected, so that wait is not part of the printed time.
    const qint64 elapsed = clock.elapsed();

    // Sum the file parts of every upload the server parsed.
    qint64 uploaded = 0;
    int uploads = 0;
    QByteArray pending;
    QDeadlineTimer readDeadline(5000);
    // The loop ends early only at 125 uploads (150 requests less the 25 for text), one for each
    // picture and group. With fewer uploads it reads on until the 5 s are over, so late records
    // are still counted.
    while (!readDeadline.hasExpired()) {
        server.waitForReadyRead(100);
        pending += server.readAllStandardOutput();
        int newline;
        // A read can end in the middle of a line. Only whole lines are taken out, and the rest
        // stays in pending for the next read.
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(newline);
            pending.remove(0, newline + 1);
            if (!line.startsWith("REC "))
                continue;
            ++uploads;
            for (const QJsonValue &part : QJsonDocument::fromJson(line.mid(4)).object().value("parts").toArray()) {
                const QJsonObject p = part.toObject();
                // Only parts with a file name count, so plain form fields are left out. The body
                // is decoded first, as base64 would make it a third larger than what was sent.
                if (!p.value("filename").toString().isEmpty())
                    uploaded += QByteArray::fromBase64(p.value("body_b64").toString().toLatin1()).size();
            }
        }
        if (uploads >= expected - (kReceivers + 199) / 200 && readDeadline.remainingTime() > 500)
            break;
    }
    PythonPeer::stop(server);

    std::printf("receivers: %d, messages: text + %d pictures\n", kReceivers, kPictures);
    // Fewer requests than expected, or a pending count above zero, means that the wait above ran
    // out before the sending was done.
    std::printf("chat requests: %d (expected %d = 6 x ceil(%d / 200)), pending after: %d\n", requests, expected,
                kReceivers, page.pendingCount());
    // A ratio of 1.00 means that each picture's bytes went up once; an upload for every group of
    // 200 receivers would give about 25.
    std::printf("uploads: %d, bytes uploaded: %lld = %.2f x the %lld bytes of the files\n", uploads,
                static_cast<long long>(uploaded), double(uploaded) / fileBytes, static_cast<long long>(fileBytes));
    std::printf("until the last request was handed on: %lld ms\n", static_cast<long long>(elapsed));
    return 0;
}
