// The real program with HOME on a small disk that is full or read-only,
// holding a user's settings from an earlier run. When the disk is so at the
// start, the 用户文件夹无法写入 box comes with the log-in dialog, the one box
// about it (the chat history has none of its own); the user logs in and
// ends the program as usual. When the disk fills up during the
// session, the end says once that the settings could not be saved. Either
// way the program ends with 0 and every file of the user's folder is as it
// was, byte for byte. A message sent while the disk is full goes to the
// server, and the history's box does not come again for it.
#include "adviserchat.h"
#include "programfolder.h"
#include "programrun.h"
#include "quotepeerprocess.h"
#include "samplechatsteps.h"
#include "stillwindow.h"
#include "smalldisk.h"
#include "xvfbsession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kWindowTimeoutMs = XvfbSession::kWindowTimeoutMs;
constexpr int kPeerTimeoutMs = 60000;
constexpr int kExitTimeoutMs = 60000;
constexpr int kLoginCmd = 1001;
constexpr int kSendMessage = 20001;
constexpr int kDiskKb = 3 * 1024;
const QString kMarket = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_market.json");
const QString kFolderBox = QStringLiteral("^用户文件夹无法写入$");
const QString kSettingsBox = QStringLiteral("^设置无法保存$");
const QString kHistoryBox = QStringLiteral("^local database tips$");
const QString kChat = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_chat.json");

enum class When { FullAtStart, ReadOnlyAtStart, FilledDuringTheSession };

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Every file below folder with what it holds, the disk's fill left out.
QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (relative != QLatin1String("fill"))
            files.insert(relative, bytesOf(path));
    }
    return files;
}

} // namespace

Q_DECLARE_METATYPE(When)

class tst_FullDisk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void userFilesSurvive_data();
    void userFilesSurvive();

private:
    QuotePeerProcess m_peer;
};

void tst_FullDisk::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY2(m_peer.start(StillWindow::withMarketTime({QStringLiteral("--market"), kMarket, QStringLiteral("--chat"), kChat})), qPrintable(m_peer.errorString()));
}

void tst_FullDisk::userFilesSurvive_data()
{
    QTest::addColumn<When>("when");
    QTest::newRow("full at the start") << When::FullAtStart;
    QTest::newRow("read-only at the start") << When::ReadOnlyAtStart;
    QTest::newRow("filled during the session") << When::FilledDuringTheSession;
}

void tst_FullDisk::userFilesSurvive()
{
    QFETCH(When, when);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    keepIfAsked(dir, "files");
    QVERIFY(prepareProgramFolder(dir.path(), QStringLiteral(TARVO_BINARY), QStringLiteral(WEB_PROGRAM_BINARY),
                                 m_peer.port(), m_peer.publicKeyPem()));
    const QString home = dir.filePath(QStringLiteral("home"));
    SmallDisk disk;
    if (!disk.mount(home, kDiskKb))
        QSKIP(qPrintable(QStringLiteral("no small disk of the test's own: %1").arg(disk.errorString())));

    // What an earlier run kept: the account's settings (written compactly,
    // so any save of this run would change their bytes) and the guide.
    const QString data = home + QStringLiteral("/.local/share/qenlora");
    const QByteArray shipped = bytesOf(dir.filePath(QStringLiteral("bin/cfg/indiinfo.json")));
    QVERIFY(!shipped.isEmpty());
    QVERIFY(writeFile(data + QStringLiteral("/Users/10001/indiinfo.json"),
                      QJsonDocument::fromJson(shipped).toJson(QJsonDocument::Compact)));
    QVERIFY(writeFile(data + QStringLiteral("/AllUsers/guide.json"), "{\"guide\": []}"));
    // The folders an earlier run made are all there: only a write can tell.
    for (const QString &folder : {QStringLiteral("/AllUsers/crash"), QStringLiteral("/AllUsers/log"),
                                  QStringLiteral("/Users/10001/history")})
        QVERIFY(QDir().mkpath(data + folder));
    if (when == When::FullAtStart)
        QVERIFY2(disk.setState(SmallDisk::Full), qPrintable(disk.errorString()));
    else if (when == When::ReadOnlyAtStart)
        QVERIFY2(disk.setState(SmallDisk::ReadOnly), qPrintable(disk.errorString()));
    const QMap<QString, QByteArray> before = filesBelow(data);

    XvfbSession x;
    QVERIFY2(x.start(QSize(1920, 1080)), qPrintable(x.errorString()));
    QProcessEnvironment env = programEnvironment(x, dir.path());
    const bool atStart = when != When::FilledDuringTheSession;
    if (atStart)
        env.remove(QStringLiteral("TARVO_LOGIN_ANSWER"));
    QProcess program;
    const int logIns = m_peer.frames(-1, kLoginCmd).size();
    QVERIFY2(startTarvo(program, dir.path(), env), qPrintable(program.errorString()));
    const QString err = dir.filePath(QStringLiteral("program.err"));

    if (atStart) {
        // The box comes with the dialog, before anyone has logged in.
        const QStringList logins = x.waitForWindows(QStringLiteral("^登录$"), kWindowTimeoutMs);
        QCOMPARE(logins.size(), 1);
        const QStringList boxes = x.waitForWindows(kFolderBox, kWindowTimeoutMs);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(m_peer.frames(-1, kLoginCmd).size(), logIns);
        QVERIFY(x.screenshot(dir.filePath(QStringLiteral("folder-box.png"))));
        QVERIFY(closeWithEscape(x, boxes.first(), kFolderBox));
        QVERIFY(x.key(logins.first(), QStringLiteral("Return")));
    }
    const QString main = programMainWindow(x, program.processId());
    QVERIFY2(!main.isEmpty(), qPrintable(err));
    if (atStart) {
        // The chat history cannot be made either; the start's box said so
        // already: the log says it, no box of the history's own comes.
        QVERIFY2(XvfbSession::waitUntil([&] { return fileBytes(err).contains("chat history not kept"); },
                                        kWindowTimeoutMs),
                 qPrintable(err));
        QVERIFY(x.findWindows(kHistoryBox).isEmpty());
    } else {
        QVERIFY(x.findWindows(kFolderBox).isEmpty());
        QVERIFY2(disk.setState(SmallDisk::Full), qPrintable(disk.errorString()));
    }
    if (when == When::FullAtStart) {
        // A text to the adviser while the history cannot be kept: the
        // server has it, the program has tried to keep it (and said so in
        // its log), and no box about the history again.
        const QString chat = AdviserChat::open(x, m_peer, main, dir.filePath(QStringLiteral("unread.png")),
                                               AdviserChat::kAdviser, kPeerTimeoutMs,
                                               [](const QString &) { return true; });
        QVERIFY2(!chat.isEmpty(), qPrintable(dir.path()));
        const int sends = m_peer.frames(-1, kSendMessage).size();
        const int unkept = fileBytes(err).count("(chat history is not open)");
        QVERIFY(SampleChat::typeAndSend(x, chat, QStringLiteral("sent while the disk is full")));
        QVERIFY(QTest::qWaitFor([&] { return m_peer.frames(-1, kSendMessage).size() > sends; }, kPeerTimeoutMs));
        QVERIFY2(QTest::qWaitFor([&] { return fileBytes(err).count("(chat history is not open)") > unkept; }, kPeerTimeoutMs),
                 qPrintable(err));
        QVERIFY2(x.findWindows(kHistoryBox).isEmpty(), qPrintable(dir.path()));
    }
    QVERIFY(waitUntilPainted(x, main, dir.filePath(QStringLiteral("main.png")), 10, kWindowTimeoutMs));

    // The end the user asks for: the close button, then 退出's Return.
    const QRect area = x.windowGeometry(main);
    QVERIFY(x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), main,
                                               QString::number(area.width() - 10), QStringLiteral("20"),
                                               QStringLiteral("click"), QStringLiteral("1")})
                .ok());
    const QStringList exits = x.waitForWindows(QStringLiteral("^退出$"), kWindowTimeoutMs);
    if (exits.size() != 1)
        x.screenshot(dir.filePath(QStringLiteral("no-exit-box.png")));
    QCOMPARE(exits.size(), 1);
    // One box per cause, all session long.
    QVERIFY(x.findWindows(kHistoryBox).isEmpty());
    QVERIFY(x.key(exits.first(), QStringLiteral("Return")));
    if (!atStart) {
        // Said once; at the start's box it was said already.
        const QStringList told = x.waitForWindows(kSettingsBox, kWindowTimeoutMs);
        QCOMPARE(told.size(), 1);
        QVERIFY(x.screenshot(dir.filePath(QStringLiteral("settings-box.png"))));
        QVERIFY(x.key(told.first(), QStringLiteral("Return")));
    }
    QVERIFY2(program.waitForFinished(kExitTimeoutMs), qPrintable(err));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(fileBytes(err).contains("could not be saved") || atStart);

    // Nothing of the user's folder lost or cut.
    const QMap<QString, QByteArray> after = filesBelow(data);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
}

QTEST_MAIN(tst_FullDisk)
#include "tst_fulldisk.moc"
