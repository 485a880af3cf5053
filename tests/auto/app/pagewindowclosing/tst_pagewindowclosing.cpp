// The real program against the quote peer's notices, on a private X server
// with a window manager: a page window closed with the title bar's × opens
// again with its page drawn and its address readable; Escape closes it after
// a click inside the page (where the web program's window has the keys);
// and from start to exit the terminal carries no complaint of Qt's window
// system layer, nor of a GPU the display does not have.
#include "quotepeerprocess.h"
#include "stillwindow.h"
#include "pixelchecks.h"
#include "programfolder.h"
#include "programrun.h"
#include "samplechatsteps.h"
#include "xvfbsession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace ProgramTest;

namespace {

constexpr int kNoticeCmd = 5555;
// The address line sits above the page; its text starts at the left.
constexpr int kAddressTextWidth = 200;

const QString kMarket = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_market.json");
const QString kWeb = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_web.json");
const QString kPageTitle = QStringLiteral("^资讯$");

// The sample's pages without its own notice, so that only the test's
// notices open a page; in folder, for the peer's --web.
QString pagesOnly(const QString &folder)
{
    QJsonObject web = QJsonDocument::fromJson(fileBytes(kWeb)).object();
    web.remove(QStringLiteral("notice"));
    const QString path = folder + QStringLiteral("/pages.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(web).toJson()) <= 0)
        return {};
    return path;
}

QJsonObject noticeOp(const QString &url)
{
    return QJsonObject{{"op", "send"},
                       {"cmd", kNoticeCmd},
                       {"reply", QJsonObject{{"message", "QuoteProto.PushNotify"},
                                             {"text", QStringLiteral("title: \"公告\" alert: \"盘后公告\" url: \"%1\"").arg(url)}}}};
}

// The rows of a page window's picture above the page: from the top to the
// first row that is mostly the page's colour; empty when there is none.
QImage addressLine(const QImage &shot)
{
    for (int y = 0; y < shot.height(); ++y) {
        if (PixelChecks::pixelsNear(shot, QRect(0, y, shot.width(), 1), SampleChat::kNoticePageColour) * 2 > shot.width())
            return y > 0 ? shot.copy(0, 0, shot.width(), y) : QImage();
    }
    return {};
}

// Pixels that differ between two pictures of the same size; -1 for
// pictures of different sizes.
int differing(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

// Clicks the close button of the window manager's title bar over window:
// the right end of the frame's top edge, as a user with a mouse would.
bool clickCloseButton(const XvfbSession &x, const QString &window)
{
    // Where the client window is on the screen, from the X server itself.
    const QByteArray info = x.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).out;
    auto value = [&info](const char *name) {
        const int at = info.indexOf(name);
        return at < 0 ? -1 : info.mid(at + int(qstrlen(name))).split('\n').first().trimmed().toInt();
    };
    const QRect client(value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:"));
    const XvfbSession::Result extents =
        x.run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const QStringList parts = QString::fromLatin1(extents.out).section(QLatin1Char('='), 1).split(QLatin1Char(','));
    if (client.width() <= 0 || client.height() <= 0 || parts.size() != 4)
        return false;
    const int right = parts.at(1).trimmed().toInt();
    const int top = parts.at(2).trimmed().toInt();
    if (top < 10)
        return false;
    const QPoint at(client.right() + right - top / 2, client.top() - top / 2);
    return x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                             QStringLiteral("click"), QStringLiteral("1")})
        .ok();
}

// The lines of the program's terminal from Qt's window-system layer. Left
// out: a read-only query (TranslateCoords, QueryTree) that Qt itself sends
// about a window the other side has just taken away; when the window
// manager or the other program gets there first is a race no call order of
// ours decides, and the query changes nothing.
QStringList windowSystemLines(const QByteArray &terminal)
{
    QStringList lines;
    for (const QByteArray &line : terminal.split('\n')) {
        if (!line.contains("qt.qpa") && !line.contains("QXcbConnection"))
            continue;
        if (line.contains("(BadWindow)")
            && (line.contains("(TranslateCoords)") || line.contains("(QueryTree)")))
            continue;
        lines << QString::fromUtf8(line);
    }
    return lines;
}

// The command lines of every process below pid (its children, theirs...).
QList<QByteArray> descendantCommandLines(qint64 pid)
{
    QMap<qint64, qint64> parents;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        const qint64 id = entry.toLongLong();
        if (id <= 0)
            continue;
        const QByteArray stat = fileBytes(QStringLiteral("/proc/%1/stat").arg(id));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents.insert(id, fields.at(1).toLongLong());
    }
    QList<QByteArray> lines;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        qint64 up = it.value();
        for (int depth = 0; depth < 16 && up > 1 && up != pid; ++depth)
            up = parents.value(up, 0);
        if (up == pid)
            lines << fileBytes(QStringLiteral("/proc/%1/cmdline").arg(it.key())).replace('\0', ' ');
    }
    return lines;
}

// True when this machine has a GPU render node the web engine could use.
bool hasRenderNode()
{
    return !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files).isEmpty();
}

} // namespace

class tst_PageWindowClosing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void closedEveryWayAndOpenedAgain();
};

void tst_PageWindowClosing::initTestCase()
{
    const QStringList missing = XvfbSession::missingTools();
    if (!missing.isEmpty())
        QFAIL(qPrintable(QStringLiteral("missing (scripts/install-deps.sh): ") + missing.join(QLatin1Char(' '))));
}

void tst_PageWindowClosing::closedEveryWayAndOpenedAgain()
{
    QuotePeerProcess peer;
    QTemporaryDir dir;
    XvfbSession x;
    QProcess program;
    QVERIFY(dir.isValid());
    // VORN_KEEP_SHOTS=1 keeps the pictures (and the program's folders) for a look.
    if (qEnvironmentVariableIsSet("VORN_KEEP_SHOTS")) {
        dir.setAutoRemove(false);
        qWarning("pictures kept in %s", qPrintable(dir.path()));
    }
    const QString pages = pagesOnly(dir.path());
    QVERIFY(!pages.isEmpty());
    QVERIFY2(peer.start(StillWindow::withMarketTime({QStringLiteral("--market"), kMarket, QStringLiteral("--web"), pages})),
             qPrintable(peer.errorString()));
    QVERIFY(peer.httpPort() > 0);
    QVERIFY(prepareProgramFolder(dir.path(), QStringLiteral(TARVO_BINARY), QStringLiteral(WEB_PROGRAM_BINARY), peer.port(),
                                 peer.publicKeyPem()));
    QVERIFY2(x.start(QSize(1920, 1080)), qPrintable(x.errorString()));
    // As a user starts it: no GL integration chosen, so that the web
    // program meets the display as it is.
    QProcessEnvironment env = programEnvironment(x, dir.path());
    env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
    QVERIFY2(startTarvo(program, dir.path(), env), qPrintable(program.errorString()));
    QVERIFY2(!programMainWindow(x, program.processId()).isEmpty(), "no main window");
    QVERIFY(peer.waitForFrame(-1, kLoginCmd, kPeerTimeoutMs));
    const QString page = QStringLiteral("http://127.0.0.1:%1/notice.html?id=").arg(peer.httpPort());

    // The first page window, drawn, with its address above the page.
    QVERIFY(peer.commandAndWait(noticeOp(page + QLatin1Char('1')), kPeerTimeoutMs));
    const QString firstShot = dir.filePath(QStringLiteral("page-1.png"));
    const QString first = SampleChat::waitForNoticePage(x, firstShot, kWindowTimeoutMs);
    QVERIFY2(!first.isEmpty(), qPrintable(firstShot));
    const QImage firstAddress = addressLine(QImage(firstShot));
    QVERIFY(!firstAddress.isNull());
    QVERIFY(PixelChecks::colourCount(firstAddress, QRect(0, 0, kAddressTextWidth, firstAddress.height())) > 4);
    // Without a GPU the web engine draws in software from the start: its
    // page renderers are told so (the page above was drawn all the same).
    if (!hasRenderNode()) {
        QList<QByteArray> renderers;
        for (const QByteArray &line : descendantCommandLines(program.processId())) {
            if (line.contains("QtWebEngineProcess") && line.contains("--type=renderer"))
                renderers << line;
        }
        QVERIFY2(!renderers.isEmpty(), "no renderer of the web engine");
        for (const QByteArray &line : qAsConst(renderers))
            QVERIFY2(line.contains("--disable-gpu-compositing"), line.constData());
    }

    // Closed with the ×, it opens again for the next notice as it did the
    // first time: the page drawn and the same address line (the query is
    // never shown).
    QVERIFY(clickCloseButton(x, first));
    QVERIFY(XvfbSession::waitUntil([&] { return x.findWindows(kPageTitle).isEmpty(); }, kWindowTimeoutMs));
    QVERIFY(peer.commandAndWait(noticeOp(page + QLatin1Char('2')), kPeerTimeoutMs));
    const QString secondShot = dir.filePath(QStringLiteral("page-2.png"));
    const QString second = SampleChat::waitForNoticePage(x, secondShot, kWindowTimeoutMs);
    QVERIFY2(!second.isEmpty(), qPrintable(secondShot));
    QCOMPARE(differing(addressLine(QImage(secondShot)), firstAddress), 0);

    // A click inside the page gives the web program's window the keys;
    // Escape still closes the page window.
    const QRect geometry = x.windowGeometry(second);
    QVERIFY(x.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), second,
                                              QString::number(geometry.width() / 2),
                                              QString::number(geometry.height() * 3 / 4), QStringLiteral("click"),
                                              QStringLiteral("1")})
                .ok());
    QVERIFY(closeWithEscape(x, second, kPageTitle));

    // Opened once more, it is still open when the program ends.
    QVERIFY(peer.commandAndWait(noticeOp(page + QLatin1Char('3')), kPeerTimeoutMs));
    const QString thirdShot = dir.filePath(QStringLiteral("page-3.png"));
    QVERIFY2(!SampleChat::waitForNoticePage(x, thirdShot, kWindowTimeoutMs).isEmpty(), qPrintable(thirdShot));
    QCOMPARE(differing(addressLine(QImage(thirdShot)), firstAddress), 0);

    endProgram(program, kExitTimeoutMs);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QByteArray terminal = fileBytes(dir.filePath(QStringLiteral("program.err")));
    const QStringList complaints = windowSystemLines(terminal);
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join(QLatin1Char('\n'))));
    QVERIFY2(!terminal.contains("command_buffer_proxy") && !terminal.contains("GpuChannelMsg"), terminal.constData());
}

QTEST_MAIN(tst_PageWindowClosing)
#include "tst_pagewindowclosing.moc"
