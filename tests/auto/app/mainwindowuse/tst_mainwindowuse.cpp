// The program in a user's hands: started as a user starts it, on a private X
// server with a window manager, driven by keys and clicks (xdotool) and
// looked at (screenshots, pixels).
#include "quotepeerprocess.h"
#include "stillwindow.h"
#include "programfolder.h"
#include "programrun.h"
#include "xvfbsession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

constexpr int kWindowTimeoutMs = XvfbSession::kWindowTimeoutMs;
constexpr int kPeerTimeoutMs = 30000;
constexpr int kExitTimeoutMs = 30000;
constexpr int kLoginCmd = 1001;
const QSize kScreen(1920, 1080);
const QRect kMainWindow(280, 120, 1360, 840);
// The status bar's height: two rows.
constexpr int kStatusBarHeight = 42;
// Text anti-aliasing may differ a little between machines.
constexpr double kFuzzPercent = 12.0;
constexpr double kMaxDifferingShare = 0.02;


// One program folder with its own cfg/ pointed at the peer, and private user
// folders.
struct ProgramFolder
{
    QTemporaryDir dir;

    bool prepare(quint16 port, const QByteArray &publicKey)
    {
        // Without the skins, as its reference pictures were taken.
        return dir.isValid()
            && prepareProgramFolder(dir.path(), QStringLiteral(TARVO_BINARY), QStringLiteral(WEB_PROGRAM_BINARY),
                                    port, publicKey, Skins::Left);
    }

    QString path() const { return dir.path(); }
    QString file(const QString &name) const { return dir.filePath(name); }
};

} // namespace

class tst_MainWindowUse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void quitFromTheWindow_data();
    void quitFromTheWindow();
    void titleBarShowsTheLogin();
    void statusBarShowsBothRowsWhole();
    void shortcutListIsOneClosableWindow();

private:
    // Starts the peer (playing the sample market), the X server and the
    // program, and waits for the main window and the log-in at the peer.
    void startAll();
    void endProgram();
    // Opens a menu of the title bar with the keyboard (Alt, Right steps to the
    // menu, Down opens it) and picks the entry `entry` steps down.
    bool pickMenuEntry(int menu, int entry);
    // The main window's picture at this moment.
    QImage shot(const QString &name);
    bool sameAsReference(const QImage &actual, const QString &referenceName, const QRect &area);

    std::unique_ptr<QuotePeerProcess> m_peer;
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<XvfbSession> m_x;
    std::unique_ptr<QProcess> m_program;
    QString m_window;
};

void tst_MainWindowUse::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void tst_MainWindowUse::init()
{
    m_peer = std::make_unique<QuotePeerProcess>();
    m_folder = std::make_unique<ProgramFolder>();
    m_x = std::make_unique<XvfbSession>();
    m_program = std::make_unique<QProcess>();
}

void tst_MainWindowUse::cleanup()
{
    endProgram();
    // Left for a look: after a failure, or when asked (the screenshots).
    if (QTest::currentTestFailed() || qEnvironmentVariableIsSet("VORN_KEEP_TEST_FILES"))
        m_folder->dir.setAutoRemove(false);
    m_program.reset();
    m_x.reset();
    m_folder.reset();
    m_peer.reset();
    m_window.clear();
}

void tst_MainWindowUse::startAll()
{
    QVERIFY2(m_peer->start(StillWindow::withMarketTime({QStringLiteral("--market"), QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_market.json")})),
             qPrintable(m_peer->errorString()));
    QVERIFY(m_folder->prepare(m_peer->port(), m_peer->publicKeyPem()));
    QVERIFY2(m_x->start(kScreen), qPrintable(m_x->errorString()));
    const QString root = m_folder->path();
    const QProcessEnvironment env = programEnvironment(*m_x, root);
    m_program->setProcessEnvironment(env);
    m_program->setWorkingDirectory(root);
    m_program->setStandardOutputFile(root + QStringLiteral("/program.out"), QIODevice::Append);
    m_program->setStandardErrorFile(root + QStringLiteral("/program.err"), QIODevice::Append);
    m_program->start(root + QStringLiteral("/bin/Tarvo"), QStringList());
    QVERIFY2(m_program->waitForStarted(10000), qPrintable(m_program->errorString()));
    m_window = programMainWindow(*m_x, m_program->processId());
    QVERIFY2(!m_window.isEmpty(), "no main window");
    QVERIFY(m_peer->waitForFrame(-1, kLoginCmd, kPeerTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(m_x->windowGeometry(m_window), kMainWindow, 10000);
}

void tst_MainWindowUse::endProgram()
{
    if (m_program)
        ::endProgram(*m_program, kExitTimeoutMs);
}

bool tst_MainWindowUse::pickMenuEntry(int menu, int entry)
{
    // The window's centre holds no control.
    return ::pickMenuEntry(*m_x, m_window, QPoint(680, 400), menu, entry);
}

QImage tst_MainWindowUse::shot(const QString &name)
{
    const QString path = m_folder->file(name + QStringLiteral(".png"));
    if (!m_x->screenshot(path, m_window))
        return QImage();
    return QImage(path);
}

bool tst_MainWindowUse::sameAsReference(const QImage &actual, const QString &referenceName, const QRect &area)
{
    const QString reference = QStringLiteral(VORN_TEST_SOURCE_DIR "/data/") + referenceName;
    const QString crop = m_folder->file(referenceName);
    if (!actual.copy(area).save(crop))
        return false;
    // A deliberate change of looks: VORN_UPDATE_REFERENCE=1 writes the new
    // picture, to be looked at and committed.
    if (qEnvironmentVariableIntValue("VORN_UPDATE_REFERENCE")) {
        QFile::remove(reference);
        QFile::copy(crop, reference);
        qWarning("reference picture written: %s", qPrintable(reference));
    }
    if (!QFile::exists(reference)) {
        qWarning("no reference picture %s; VORN_UPDATE_REFERENCE=1 writes one", qPrintable(reference));
        return false;
    }
    const qint64 differing = XvfbSession::differingPixels(reference, crop, kFuzzPercent, {});
    qInfo("%s: %lld pixels differ", qPrintable(referenceName), differing);
    return differing >= 0 && differing <= qint64(kMaxDifferingShare * area.width() * area.height());
}

void tst_MainWindowUse::quitFromTheWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("ends");
    QTest::newRow("close button, Return") << "close" << "Return" << true;
    QTest::newRow("menu 退出系统, Return") << "menu" << "Return" << true;
    QTest::newRow("close button, Escape") << "close" << "Escape" << false;
    // The window manager's close, as a keyboard types it.
    QTest::newRow("Alt+F4, Return") << "alt+F4" << "Return" << true;
    QTest::newRow("Alt+F4, Escape") << "alt+F4" << "Escape" << false;
    QTest::newRow("Alt+F4 held, Escape") << "alt+F4 held" << "Escape" << false;
}

// The exit is asked for by the window's close button, by 系统 → 退出系统 or by
// the window manager's close;
// the box says what it asks, Return confirms and ends the program with 0,
// Escape keeps it.
void tst_MainWindowUse::quitFromTheWindow()
{
    QFETCH(QString, how);
    QFETCH(QString, answer);
    QFETCH(bool, ends);
    startAll();
    if (QTest::currentTestFailed())
        return;
    if (how == QLatin1String("close")) {
        // The close button ends the title bar's row at the window's right edge.
        QVERIFY(m_x->run(QStringLiteral("xdotool"),
                         {QStringLiteral("mousemove"), QStringLiteral("--window"), m_window, QString::number(kMainWindow.width() - 10),
                          QStringLiteral("20"), QStringLiteral("click"), QStringLiteral("1")})
                    .ok());
    } else if (how == QLatin1String("menu")) {
        // 系统 is the first menu, 退出系统 its sixth entry.
        QVERIFY(pickMenuEntry(0, 5));
    } else if (how == QLatin1String("alt+F4 held")) {
        // As a busy machine may hold the typing tool between a key's press
        // and its release: held for seconds, past the keyboard's repeat
        // delay while the box has the keys.
        QVERIFY(m_x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window}, 5000).ok());
        QProcess holding;
        holding.setProcessEnvironment(m_x->environment());
        holding.start(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("keydown"),
                                                  QStringLiteral("F4"), QStringLiteral("sleep"), QStringLiteral("8"),
                                                  QStringLiteral("keyup"), QStringLiteral("F4"), QStringLiteral("keyup"),
                                                  QStringLiteral("alt")});
        QVERIFY(holding.waitForStarted(10000));
        QVERIFY(holding.waitForFinished(60000));
        QCOMPARE(holding.exitCode(), 0);
    } else {
        QVERIFY(m_x->key(m_window, how));
    }
    const QStringList boxes = m_x->waitForWindows(QStringLiteral("^退出$"), kWindowTimeoutMs);
    if (boxes.size() != 1)
        m_x->screenshot(m_folder->file(QStringLiteral("nobox.png")));
    QCOMPARE(boxes.size(), 1);
    const QRect box = m_x->windowGeometry(boxes.first());
    QVERIFY2(box.width() >= 150 && box.height() >= 60, qPrintable(QStringLiteral("%1x%2").arg(box.width()).arg(box.height())));
    QVERIFY(m_x->screenshot(m_folder->file(QStringLiteral("exitdialog.png")), boxes.first()));
    QVERIFY(m_x->key(boxes.first(), answer));
    if (ends) {
        QVERIFY2(m_program->waitForFinished(kExitTimeoutMs), qPrintable(m_folder->path()));
        QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program->exitCode(), 0);
        // The single-instance lock went with the program.
        QVERIFY(QDir(m_folder->file(QStringLiteral("runtime"))).entryList({QStringLiteral("*.lock")}, QDir::Files).isEmpty());
        return;
    }
    QVERIFY(XvfbSession::waitUntil([&] { return m_x->findWindows(QStringLiteral("^退出$")).isEmpty(); }, 10000));
    QTest::qWait(500);
    QCOMPARE(m_program->state(), QProcess::Running);
    QCOMPARE(m_x->windowGeometry(m_window), kMainWindow);
    endProgram();
    QCOMPARE(m_program->exitCode(), 0);
}

// After the account login the user area shows the account; after 系统 → 注销
// it shows the guest. Both looked at against reference pictures.
void tst_MainWindowUse::titleBarShowsTheLogin()
{
    startAll();
    if (QTest::currentTestFailed())
        return;
    // The user area: avatar and name, left of the back button.
    const QRect userArea(0, 0, 240, 40);
    // Once the profile's answer is drawn.
    QImage account;
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     account = shot(QStringLiteral("account"));
                     return account.size() == kMainWindow.size()
                         && sameAsReference(account, QStringLiteral("userarea_account.png"), userArea);
                 },
                 kWindowTimeoutMs),
             qPrintable(m_folder->path()));

    // 系统 → 注销, the fifth entry; once the menu's action has run.
    QVERIFY(pickMenuEntry(0, 4));
    QImage guest;
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     guest = shot(QStringLiteral("guest"));
                     return guest.size() == kMainWindow.size() && guest.copy(userArea) != account.copy(userArea)
                         && sameAsReference(guest, QStringLiteral("userarea_guest.png"), userArea);
                 },
                 kWindowTimeoutMs),
             qPrintable(m_folder->path()));
    QCOMPARE(m_program->state(), QProcess::Running);
}

// At 1360x840 the status bar holds both rows: the six index value lines end
// before the bar's right edge, and the second row's search box is whole.
void tst_MainWindowUse::statusBarShowsBothRowsWhole()
{
    startAll();
    if (QTest::currentTestFailed())
        return;
    // Index pushes arrive every few seconds; the first fills every line:
    // the row's end is then past the middle and holds from one picture to
    // the next.
    QImage picture;
    int barTop = 0;
    int firstRowBottom = 0;
    int lastDrawn = -1;
    int drawnBefore = -2;
    XvfbSession::waitUntil(
        [&] {
            picture = shot(QStringLiteral("statusbar"));
            if (picture.size() != kMainWindow.size())
                return false;
            barTop = picture.height() - 1 - kStatusBarHeight;
            firstRowBottom = barTop + kStatusBarHeight / 2;
            // Whatever is drawn in the index row ends before the right edge:
            // the last 40 columns are the bar's background.
            const QRgb background = picture.pixel(picture.width() - 3, barTop + 6);
            lastDrawn = -1;
            for (int y = barTop + 2; y < firstRowBottom; ++y) {
                for (int x = 0; x < picture.width() - 2; ++x) {
                    if (picture.pixel(x, y) != background)
                        lastDrawn = qMax(lastDrawn, x);
                }
            }
            const bool held = lastDrawn > 800 && lastDrawn == drawnBefore;
            drawnBefore = lastDrawn;
            return held;
        },
        kWindowTimeoutMs);
    QCOMPARE(picture.size(), kMainWindow.size());
    QVERIFY2(lastDrawn > 800, qPrintable(QString::number(lastDrawn)));
    QVERIFY2(lastDrawn < picture.width() - 40, qPrintable(QString::number(lastDrawn)));
    // The second row is not cut: something is drawn in its lower half too.
    bool lowerHalfDrawn = false;
    const QRgb rowBackground = picture.pixel(picture.width() / 2, picture.height() - 3);
    for (int x = 0; x < picture.width() && !lowerHalfDrawn; ++x)
        lowerHalfDrawn = picture.pixel(x, picture.height() - 8) != rowBackground;
    QVERIFY(lowerHalfDrawn);
}

// 帮助 → 快捷键列表 opens a titled window over the middle of the main
// window; Escape closes it; asking again shows the same window.
void tst_MainWindowUse::shortcutListIsOneClosableWindow()
{
    startAll();
    if (QTest::currentTestFailed())
        return;
    // 帮助 is the fifth menu, 快捷键列表 its third entry.
    QVERIFY(pickMenuEntry(4, 2));
    QStringList lists = m_x->waitForWindows(QStringLiteral("^快捷键列表$"), kWindowTimeoutMs);
    QCOMPARE(lists.size(), 1);
    const QString first = lists.first();
    const QRect list = m_x->windowGeometry(first);
    // Centred as a whole, with the window manager's frame: its client area
    // sits up to a title bar's height lower.
    const int dy = list.center().y() - kMainWindow.center().y();
    QVERIFY2(qAbs(list.center().x() - kMainWindow.center().x()) <= 20 && dy >= -5 && dy <= 60,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(list.x()).arg(list.y()).arg(list.width()).arg(list.height())));
    QVERIFY(m_x->screenshot(m_folder->file(QStringLiteral("shortcuts.png")), first));
    QVERIFY(m_x->key(first, QStringLiteral("Escape")));
    QVERIFY(XvfbSession::waitUntil([&] { return m_x->findWindows(QStringLiteral("^快捷键列表$")).isEmpty(); }, 10000));

    QVERIFY(pickMenuEntry(4, 2));
    lists = m_x->waitForWindows(QStringLiteral("^快捷键列表$"), kWindowTimeoutMs);
    QCOMPARE(lists, QStringList{first});
    endProgram();
    QCOMPARE(m_program->exitCode(), 0);
}

QTEST_MAIN(tst_MainWindowUse)
#include "tst_mainwindowuse.moc"
