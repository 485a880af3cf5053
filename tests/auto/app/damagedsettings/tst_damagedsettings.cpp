// The program against the sample quote server, on a private X server with a
// window manager, with random bytes in the account's settings file: the
// file is kept aside byte for byte, a box says so once, in front, the
// account logs in with the default settings, and at the end a valid
// settings file is in its place.
#include "quotepeerprocess.h"
#include "stillwindow.h"
#include "programfolder.h"
#include "programrun.h"
#include "xvfbsession.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace ProgramTest;

namespace {

const QString kBoxTitle = QStringLiteral("^系统提示$");
const QString kMarket = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_market.json");

QByteArray randomBytes()
{
    QByteArray bytes;
    quint32 state = 69;
    for (int i = 0; i < 2048; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes.append(char(state >> 24));
    }
    // Never JSON by chance: a byte that no JSON text starts with.
    bytes[0] = char(0xff);
    return bytes;
}

} // namespace

class tst_DamagedSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void damagedFileIsKeptAndSaid();
};

void tst_DamagedSettings::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void tst_DamagedSettings::damagedFileIsKeptAndSaid()
{
    QuotePeerProcess peer;
    QTemporaryDir dir;
    XvfbSession x;
    QProcess program;
    QVERIFY(dir.isValid());
    keepIfAsked(dir);
    QVERIFY2(peer.start(StillWindow::withMarketTime({QStringLiteral("--market"), kMarket})), qPrintable(peer.errorString()));
    QVERIFY(prepareProgramFolder(dir.path(), QStringLiteral(TARVO_BINARY), QStringLiteral(WEB_PROGRAM_BINARY), peer.port(),
                                 peer.publicKeyPem()));
    QVERIFY2(x.start(QSize(1920, 1080)), qPrintable(x.errorString()));
    const QProcessEnvironment env = programEnvironment(x, dir.path());
    const QString user = env.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/qenlora/Users/10001");
    const QString settings = user + QStringLiteral("/indiinfo.json");
    QVERIFY(QDir().mkpath(user));
    const QByteArray damaged = randomBytes();
    {
        QFile f(settings);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(damaged), qint64(damaged.size()));
    }
    QVERIFY2(startTarvo(program, dir.path(), env), qPrintable(program.errorString()));

    const QStringList boxes = x.waitForWindows(kBoxTitle, kWindowTimeoutMs);
    QCOMPARE(boxes.size(), 1);
    const QString box = boxes.first();
    QVERIFY(peer.waitForFrame(-1, kLoginCmd, kPeerTimeoutMs));
    const QString main = programMainWindow(x, program.processId());
    QVERIFY2(!main.isEmpty(), "no main window");
    // In front of the main window that opened after it, where it can be read.
    QString order;
    QVERIFY2(x.waitUntilStackedAbove(box, main, kPeerTimeoutMs, &order), qPrintable(order));
    QVERIFY(x.screenshot(dir.filePath(QStringLiteral("box-over-main.png"))));

    // Kept aside byte for byte; nothing in its place until the settings are saved.
    const QStringList aside = QDir(user).entryList({QStringLiteral("indiinfo.json.damaged-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    const QString kept = QDir(user).filePath(aside.first());
    QCOMPARE(fileBytes(kept), damaged);
    QVERIFY(!QFileInfo::exists(settings));
    // The box's words name where the file went; standard error has them as well.
    QVERIFY2(XvfbSession::waitUntil(
                 [&] { return fileBytes(dir.filePath(QStringLiteral("program.err"))).contains(kept.toUtf8()); }, 10000),
             fileBytes(dir.filePath(QStringLiteral("program.err"))).right(2000).constData());

    QVERIFY(closeWithEscape(x, box, kBoxTitle));

    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Said once, in the whole run.
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("program.err"))).count(kept.toUtf8()), 1);
    // The defaults were used and are written back as a valid file; the kept
    // file is untouched.
    const QJsonDocument written = QJsonDocument::fromJson(fileBytes(settings));
    QVERIFY2(written.isObject(), fileBytes(settings).left(200).constData());
    QVERIFY(!written.object().value(QStringLiteral("Indi")).toArray().isEmpty());
    QCOMPARE(fileBytes(kept), damaged);
    QCOMPARE(QDir(user).entryList({QStringLiteral("indiinfo.json.damaged-*")}, QDir::Files), aside);
}

QTEST_MAIN(tst_DamagedSettings)
#include "tst_damagedsettings.moc"
