// The program against the sample quote server, on a private X server with a
// window manager. The account's chat history was left by a run that was
// killed, and its message pages were damaged since: the log-in opens it
// without reading it whole, and once the main window shows the full check
// finds the damage. The file is kept aside byte for byte, the history's box
// says so, and a new, sound history is in its place.
#include "filechecks.h"
#include "programfolder.h"
#include "programrun.h"
#include "quotepeerprocess.h"
#include "stillwindow.h"
#include "xvfbsession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace ProgramTest;
using FileChecks::sqlite;

namespace {

const QString kMarket = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_market.json");
const QString kChat = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_chat.json");
const QString kBoxTitle = QStringLiteral("^local database tips$");
constexpr int kPageSize = 4096;

// Whether the program holds the file open.
bool holdsOpen(qint64 pid, const QString &file)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QFileInfo &fd : QDir(fds).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == file)
            return true;
    }
    return false;
}

} // namespace

class tst_DamagedHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void damageFoundOnceTheWindowShows();
};

void tst_DamagedHistory::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void tst_DamagedHistory::damageFoundOnceTheWindowShows()
{
    QuotePeerProcess peer;
    QTemporaryDir dir;
    XvfbSession x;
    QVERIFY(dir.isValid());
    keepIfAsked(dir, "files");
    QVERIFY2(peer.start(StillWindow::withMarketTime({QStringLiteral("--market"), kMarket, QStringLiteral("--chat"), kChat})),
             qPrintable(peer.errorString()));
    QVERIFY(prepareProgramFolder(dir.path(), QStringLiteral(TARVO_BINARY), QStringLiteral(WEB_PROGRAM_BINARY), peer.port(),
                                 peer.publicKeyPem()));
    QVERIFY2(x.start(QSize(1920, 1080)), qPrintable(x.errorString()));
    const QProcessEnvironment env = programEnvironment(x, dir.path());
    const QString folder = env.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/qenlora/Users/10001/history");
    const QString chat = folder + QStringLiteral("/chat.db");

    // A run that makes the account's history and is killed: it never closes
    // the file.
    {
        QProcess first;
        QVERIFY2(startTarvo(first, dir.path(), env, QStringLiteral("first")), qPrintable(first.errorString()));
        // The log-in, and with it the open of the history, comes before
        // the main window.
        QVERIFY2(!programMainWindow(x, first.processId()).isEmpty(), "no main window");
        QVERIFY2(XvfbSession::waitUntil([&] { return holdsOpen(first.processId(), chat); }, kPeerTimeoutMs),
                 "the history was not opened");
        first.kill();
        QVERIFY(first.waitForFinished(kExitTimeoutMs));
    }
    QVERIFY(!QFileInfo::exists(chat + QStringLiteral(".clean")));
    // Messages of 1000 bytes, so that the middle of the file holds message
    // pages; then garbage over three of them. The header and the schema stay
    // sound: only reading the whole file finds the damage.
    QCOMPARE(sqlite(chat, QStringLiteral(
                 "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                 "INSERT INTO history_table (svrmsgid, msgtime, fromId, toId, dataType, msgcontent) "
                 "SELECT i, 1700000000 + i, 9002, 10001, 11, printf('%.1000c', 'x') FROM n; COMMIT; "
                 "PRAGMA wal_checkpoint(TRUNCATE);")),
             QStringLiteral("0|0|0"));
    const qint64 size = QFileInfo(chat).size();
    QVERIFY(size > 100 * kPageSize);
    {
        QFile file(chat);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(size / 2 / kPageSize * kPageSize));
        QCOMPARE(file.write(QByteArray(3 * kPageSize, '\xA5')), qint64(3 * kPageSize));
    }
    QVERIFY(sqlite(chat, QStringLiteral("PRAGMA quick_check")) != QLatin1String("ok"));
    QCOMPARE(sqlite(chat, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'history_table'")),
             QStringLiteral("1"));
    const QByteArray damaged = fileBytes(chat);

    QProcess program;
    QVERIFY2(startTarvo(program, dir.path(), env), qPrintable(program.errorString()));
    QVERIFY(peer.waitForFrame(-1, kLoginCmd, kPeerTimeoutMs));
    const QString main = programMainWindow(x, program.processId());
    QVERIFY2(!main.isEmpty(), "no main window");
    const QStringList boxes = x.waitForWindows(kBoxTitle, kWindowTimeoutMs);
    QCOMPARE(boxes.size(), 1);
    QVERIFY(x.screenshot(dir.filePath(QStringLiteral("box.png"))));

    // Kept aside byte for byte, named in the log; a sound history in its place.
    const QStringList aside = QDir(folder).entryList({QStringLiteral("chat.db.damaged-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(fileBytes(QDir(folder).filePath(aside.first())), damaged);
    const QString err = dir.filePath(QStringLiteral("program.err"));
    QVERIFY2(fileBytes(err).contains("damaged chat history"), fileBytes(err).right(2000).constData());
    QCOMPARE(sqlite(chat, QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
    QCOMPARE(sqlite(chat, QStringLiteral("SELECT count(*) FROM history_table WHERE msgcontent LIKE 'xxxx%'")),
             QStringLiteral("0"));

    QVERIFY(closeWithEscape(x, boxes.first(), kBoxTitle));
    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Said once in the run; the new history was closed cleanly.
    QCOMPARE(fileBytes(err).count("damaged chat history"), 1);
    QVERIFY(QFileInfo::exists(chat + QStringLiteral(".clean")));
}

QTEST_MAIN(tst_DamagedHistory)
#include "tst_damagedhistory.moc"
