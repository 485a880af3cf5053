// The program as a user runs it: started from a folder of its own on a
// private X server with a window manager, looked at (screenshots, pixels,
// the window manager's properties) and read on its terminal.
#include "peerprogramrun.h"
#include "pixelchecks.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

using namespace PixelChecks;

using namespace ProgramTest;

namespace {

constexpr int kTitleBarHeight = 40;
constexpr int kStatusBarHeight = 42;
// The size a laptop's window takes beside another one.
const QSize kSmallWindow(1024, 640);
const QPoint kQuietPoint(680, 400); // the window's centre holds no control
const QString kSampleMarket = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_market.json");

// The sample market with prices that stand still, so that pictures taken at
// different widths show the same numbers.
bool writeStillMarket(const QString &path)
{
    QJsonObject market = QJsonDocument::fromJson(fileBytes(kSampleMarket)).object();
    if (market.isEmpty())
        return false;
    market.insert(QStringLiteral("step_ratio"), 0);
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(market).toJson()) > 0;
}

QString readAll(const QString &path)
{
    return QString::fromUtf8(fileBytes(path));
}

// The index row of a main-window picture cut into the drawn part of each
// index (name and value line, from its first to its last drawn column),
// between the vertical separators.
struct IndexRow
{
    QRgb background = 0;
    QVector<QImage> indexes;
};

IndexRow indexRow(const QImage &shot)
{
    IndexRow row;
    const int barTop = shot.height() - 1 - kStatusBarHeight;
    // The text's rows; the second row's frames begin just below.
    const int top = barTop + 2, bottom = barTop + 17;
    row.background = shot.pixel(shot.width() - 3, barTop + 6);
    auto inked = [&](int x, int *count = nullptr, bool *oneColour = nullptr) {
        int n = 0;
        QRgb first = 0;
        bool same = true;
        for (int y = top; y <= bottom; ++y) {
            const QRgb p = shot.pixel(x, y);
            if (p == row.background)
                continue;
            if (n++ == 0)
                first = p;
            else
                same = same && p == first;
        }
        if (count)
            *count = n;
        if (oneColour)
            *oneColour = same;
        return n > 0;
    };
    QVector<int> bounds{-1};
    for (int x = 1; x < shot.width() - 1; ++x) {
        int n = 0;
        bool same = false;
        inked(x, &n, &same);
        if (n >= 14 && same && !inked(x - 1) && !inked(x + 1))
            bounds << x;
    }
    bounds << shot.width();
    for (int i = 0; i + 1 < bounds.size(); ++i) {
        int first = -1, last = -1;
        for (int x = bounds[i] + 1; x < bounds[i + 1]; ++x) {
            if (inked(x)) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        if (first >= 0)
            row.indexes << shot.copy(first, top, last - first + 1, bottom - top + 1);
    }
    return row;
}

// Whether `shown` is the start of `whole` that ends at a gap between parts
// (or is all of it): the same pixels, and in `whole` at least three empty
// columns right after it.
bool isWholePartsOf(const QImage &shown, const QImage &whole, QRgb background, QString *why)
{
    if (shown.height() != whole.height() || shown.width() > whole.width()) {
        *why = QStringLiteral("%1 px shown, %2 px whole").arg(shown.width()).arg(whole.width());
        return false;
    }
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y), b = whole.pixel(x, y);
            if (qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b)))) > 48)
                ++differing;
        }
    }
    if (differing > shown.width() * shown.height() / 50) {
        *why = QStringLiteral("%1 pixels differ from the whole line").arg(differing);
        return false;
    }
    for (int x = shown.width(); x < qMin(whole.width(), shown.width() + 3); ++x) {
        for (int y = 0; y < whole.height(); ++y) {
            if (whole.pixel(x, y) != background) {
                *why = QStringLiteral("cut inside a part at column %1 of %2").arg(shown.width()).arg(whole.width());
                return false;
            }
        }
    }
    return true;
}

// The vertical separators of the title bar's right half, right to left.
QVector<int> titleBarLines(const QImage &shot)
{
    QVector<int> lines;
    const QRgb background = mostCommon(shot, QRect(0, 0, shot.width(), kTitleBarHeight)).rgb();
    for (int x = shot.width() - 2; x > shot.width() / 2; --x) {
        const QRgb c = shot.pixel(x, kTitleBarHeight / 2);
        bool line = c != background && shot.pixel(x - 1, kTitleBarHeight / 2) == background
            && shot.pixel(x + 1, kTitleBarHeight / 2) == background;
        for (int y = 14; line && y <= 26; ++y)
            line = shot.pixel(x, y) == c;
        if (line)
            lines << x;
    }
    return lines;
}

QString hexId(const QString &decimalId)
{
    return QStringLiteral("0x%1").arg(decimalId.toULongLong(), 0, 16);
}

} // namespace

class tst_ProgramAsUsed : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void guestServiceBoxShowsTheServiceLine_data();
    void guestServiceBoxShowsTheServiceLine();
    void smallWindowsShowEveryIndexInWholeParts_data();
    void smallWindowsShowEveryIndexInWholeParts();
    void drawingToolsOpenAboveTheMainWindow();
    void logInDialogShowsWhereTheKeysAre();
    void chatButtonShowsTheLinkIsDown();
    void unwritableUserFolderIsToldInABox();
    void terminalHoldsNoDebugLines();
    void webProgramKeepsTheUsersGlChoice();
    void runCommandStartsWithoutADisplay();

private:
    // Starts the peer with `market`, the X server and the program; waits
    // for the main window and the log-in at the peer.
    void startAll(const QString &market = kSampleMarket,
                  const std::function<void(QProcessEnvironment &)> &adjust = {});
    void pickWhiteSkin(bool white);
    QImage shot(const QString &name, const QString &window = QString());

    PeerProgramRun m_run;
};

void tst_ProgramAsUsed::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void tst_ProgramAsUsed::init()
{
    m_run.renew();
}

void tst_ProgramAsUsed::cleanup()
{
    m_run.end(kExitTimeoutMs);
}

void tst_ProgramAsUsed::startAll(const QString &market, const std::function<void(QProcessEnvironment &)> &adjust)
{
    QString failed;
    QVERIFY2(m_run.startLoggedIn(QSize(1920, 1080), market, &failed, {}, adjust), qPrintable(failed));
}

void tst_ProgramAsUsed::pickWhiteSkin(bool white)
{
    if (!white)
        return;
    const QImage before = shot(QStringLiteral("black"));
    QVERIFY(!before.isNull());
    const QRect bar(0, 0, before.width(), kTitleBarHeight);
    // 系统 → 切换白版, the fourth entry.
    QVERIFY(pickMenuEntry(*m_run.x, m_run.window, kQuietPoint, 0, 3));
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     const QImage now = shot(QStringLiteral("white"));
                     return !now.isNull() && mostCommon(now, bar) != mostCommon(before, bar);
                 },
                 kWindowTimeoutMs),
             "the title bar kept its black ground");
    // The title bar drawn whole in the new skin, the menu gone.
    QVERIFY(waitUntilSettled(*m_run.x, m_run.window, m_run.dir->filePath(QStringLiteral("white.png")), kWindowTimeoutMs,
                             bar));
}

QImage tst_ProgramAsUsed::shot(const QString &name, const QString &window)
{
    return m_run.shot(name, window);
}

void tst_ProgramAsUsed::guestServiceBoxShowsTheServiceLine_data()
{
    QTest::addColumn<bool>("white");
    QTest::newRow("black skin") << false;
    QTest::newRow("white skin") << true;
}

// After 系统 → 注销 the guest's 客服 button opens the service pop-up, which
// shows the service line's picture: a headset, a caption and the number.
void tst_ProgramAsUsed::guestServiceBoxShowsTheServiceLine()
{
    QFETCH(bool, white);
    startAll();
    if (QTest::currentTestFailed())
        return;
    pickWhiteSkin(white);
    const int logins = m_run.peer->frames(-1, kLoginCmd).size();
    // 系统 → 注销, the fifth entry.
    QVERIFY(pickMenuEntry(*m_run.x, m_run.window, kQuietPoint, 0, 4));
    // The guest's log-in reaches the server; then the title bar, drawn for
    // the guest, holds still.
    QVERIFY2(QTest::qWaitFor([&] { return m_run.peer->frames(-1, kLoginCmd).size() > logins; }, kPeerTimeoutMs),
             "no guest log-in");
    QVERIFY(waitUntilSettled(*m_run.x, m_run.window, m_run.dir->filePath(QStringLiteral("guest.png")), kWindowTimeoutMs,
                             QRect(0, 0, 1920, kTitleBarHeight)));
    const QImage guest = shot(QStringLiteral("guest"));
    // From the right: window buttons, a line, MINI, a line, then (the
    // payment button hidden for a guest) 5 px and the 50 px chat button.
    const QVector<int> lines = titleBarLines(guest);
    QVERIFY2(lines.size() >= 2, qPrintable(m_run.dir->filePath(QStringLiteral("guest.png"))));
    const int buttonCentre = lines.at(1) - 5 - 25;
    QVERIFY(m_run.x->run(QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QStringLiteral("--window"), m_run.window, QString::number(buttonCentre),
                      QString::number(kTitleBarHeight / 2), QStringLiteral("click"), QStringLiteral("1")})
                .ok());
    QString popup;
    XvfbSession::waitUntil(
        [&] {
            const XvfbSession::Result r =
                m_run.x->run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                     QStringLiteral("--pid"), QString::number(m_run.program->processId())});
            for (const QString &id : QString::fromLatin1(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QRect g = m_run.x->windowGeometry(id);
                if (g.width() >= 165 && g.width() <= 171 && g.height() >= 68 && g.height() <= 74)
                    popup = id;
            }
            return !popup.isEmpty();
        },
        10000);
    QVERIFY2(!popup.isEmpty(), "no service pop-up");
    const QImage box = shot(white ? QStringLiteral("service-white") : QStringLiteral("service-black"), popup);
    QVERIFY(!box.isNull());
    // An empty frame is one or two flat colours; the headset (left) and the
    // caption with the number (right) are drawn with many.
    const QRect glyph(8, 8, 44, box.height() - 16), text(56, 8, box.width() - 60, box.height() - 16);
    QVERIFY2(colourCount(box, glyph) > 8, qPrintable(QString::number(colourCount(box, glyph))));
    QVERIFY2(colourCount(box, text) > 20, qPrintable(QString::number(colourCount(box, text))));
    // The caption reads on the skin's own ground.
    QVERIFY(white ? hasDark(box, text) : hasBright(box, text));
}

void tst_ProgramAsUsed::smallWindowsShowEveryIndexInWholeParts_data()
{
    QTest::addColumn<bool>("white");
    QTest::newRow("black skin") << false;
    QTest::newRow("white skin") << true;
}

// The window can be made 1024x640, and asked for 800x600 it stops at its
// minimum, no larger than that: in both every index shows its leading whole
// parts (at least its name and figure), as drawn at the default width, and
// the page area scrolls.
void tst_ProgramAsUsed::smallWindowsShowEveryIndexInWholeParts()
{
    QFETCH(bool, white);
    const QString market = m_run.dir->filePath(QStringLiteral("still_market.json"));
    QVERIFY(writeStillMarket(market));
    startAll(market);
    if (QTest::currentTestFailed())
        return;
    pickWhiteSkin(white);
    // The index row once two pictures in a row show all six indexes in it
    // alike: the still market's first push in, the layout done.
    const auto settledIndexRow = [&](const QString &name) {
        IndexRow last;
        IndexRow now;
        XvfbSession::waitUntil(
            [&] {
                const QImage picture = shot(name);
                if (picture.isNull())
                    return false;
                now = indexRow(picture);
                const bool still = now.indexes.size() == 6 && last.indexes == now.indexes;
                last = now;
                return still;
            },
            kWindowTimeoutMs);
        return now;
    };
    const IndexRow whole = settledIndexRow(QStringLiteral("width1360"));
    QCOMPARE(whole.indexes.size(), 6);

    for (const QSize size : {kSmallWindow, QSize(800, 600)}) {
        QVERIFY(m_run.x->run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), m_run.window,
                                                     QString::number(size.width()), QString::number(size.height())})
                    .ok());
        QSize now;
        QVERIFY(XvfbSession::waitUntil(
            [&] {
                now = m_run.x->windowGeometry(m_run.window).size();
                return now.width() <= kSmallWindow.width() && now.height() <= kSmallWindow.height();
            },
            10000));
        if (size == kSmallWindow)
            QCOMPARE(now, kSmallWindow);
        QVERIFY(now.width() >= size.width() && now.height() >= size.height());
        const QString name = QStringLiteral("asked%1").arg(size.width());
        // Laid out again at the new size, and holding still.
        settledIndexRow(name);
        const QImage picture = shot(name);
        QCOMPARE(picture.size(), now);
        const IndexRow shown = indexRow(picture);
        QCOMPARE(shown.indexes.size(), 6);
        for (int i = 0; i < shown.indexes.size(); ++i) {
            QString why;
            QVERIFY2(isWholePartsOf(shown.indexes.at(i), whole.indexes.at(i), whole.background, &why),
                     qPrintable(QStringLiteral("%1, index %2: %3 (%4)").arg(name).arg(i + 1).arg(why, m_run.dir->path())));
        }
        // Scroll bars along the page area's right and bottom edges.
        const QRect right(picture.width() - 10, 120, 9, picture.height() - 200);
        const QRect bottom(200, picture.height() - kStatusBarHeight - 10, picture.width() - 220, 9);
        QVERIFY2(colourCount(picture, right) > 1 && colourCount(picture, bottom) > 1,
                 qPrintable(QStringLiteral("%1: %2 and %3 colours (%4)")
                                .arg(name)
                                .arg(colourCount(picture, right))
                                .arg(colourCount(picture, bottom))
                                .arg(m_run.dir->path())));
    }
}

// In the log-in dialog, as Tab walks from the account to 登录, 游客登录 and
// 取消, each step changes the dialog's picture: the control that has the
// keys shows it. Escape then cancels.
void tst_ProgramAsUsed::logInDialogShowsWhereTheKeysAre()
{
    QVERIFY2(m_run.peer->start(StillWindow::withMarketTime({QStringLiteral("--market"), kSampleMarket})),
             qPrintable(m_run.peer->errorString()));
    const QString root = m_run.dir->path();
    QVERIFY(prepareProgramFolder(root, QStringLiteral(TARVO_BINARY), QStringLiteral(WEB_PROGRAM_BINARY),
                                 m_run.peer->port(), m_run.peer->publicKeyPem()));
    QVERIFY2(m_run.x->start(QSize(1920, 1080)), qPrintable(m_run.x->errorString()));
    QProcessEnvironment env = programEnvironment(*m_run.x, root);
    env.remove(QStringLiteral("TARVO_LOGIN_ANSWER"));
    QVERIFY2(startTarvo(*m_run.program, root, env), qPrintable(m_run.program->errorString()));
    const QStringList dialogs = m_run.x->waitForWindows(QStringLiteral("^登录$"), XvfbSession::kWindowTimeoutMs);
    QCOMPARE(dialogs.size(), 1);
    const QString dialog = dialogs.first();
    QVERIFY(waitUntilPainted(*m_run.x, dialog, m_run.dir->filePath(QStringLiteral("login-drawn.png")), 4, 30000));
    // A step below is a change of more pixels than the caret's blink in the
    // account field.
    constexpr int kCaretPixels = StillWindow::kCaretPixels;
    QVERIFY(waitUntilSettled(*m_run.x, dialog, m_run.dir->filePath(QStringLiteral("login-settled.png")), 30000, QRect(),
                             kCaretPixels));
    auto visiblyDiffering = [](const QImage &a, const QImage &b) { return StillWindow::visiblyDiffering(a, b); };
    QImage before = shot(QStringLiteral("login0"), dialog);
    QVERIFY(!before.isNull());
    for (int step = 1; step <= 3; ++step) {
        QVERIFY(m_run.x->key(dialog, QStringLiteral("Tab")));
        QImage after;
        const QString name = QStringLiteral("login%1").arg(step);
        QVERIFY2(XvfbSession::waitUntil(
                     [&] { return visiblyDiffering(after = shot(name, dialog), before) > kCaretPixels; }, 10000),
                 qPrintable(QStringLiteral("Tab %1: %2 pixels look different (%3)")
                                .arg(step)
                                .arg(visiblyDiffering(after, before))
                                .arg(m_run.dir->path())));
        before = after;
    }
    QVERIFY(m_run.x->key(dialog, QStringLiteral("Escape")));
    QVERIFY(m_run.program->waitForFinished(kExitTimeoutMs));
}

// The chat button reads bright while the link is up; when the server goes
// away it turns grey (off), as the other buttons that cannot be used do.
void tst_ProgramAsUsed::chatButtonShowsTheLinkIsDown()
{
    startAll();
    if (QTest::currentTestFailed())
        return;
    // 青语: the caption left of 在线支付, near the title bar's right end.
    auto brightInCaption = [](const QImage &picture) {
        int n = 0;
        for (int x = picture.width() - 287; x < picture.width() - 255; ++x) {
            for (int y = 10; y < 30; ++y) {
                const QRgb p = picture.pixel(x, y);
                n += qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) > 150 ? 1 : 0;
            }
        }
        return n;
    };
    QImage up;
    QVERIFY2(XvfbSession::waitUntil([&] { return brightInCaption(up = shot(QStringLiteral("chat-up"))) > 10; }, 15000),
             qPrintable(m_run.dir->path()));
    m_run.peer->stop();
    QImage down;
    QVERIFY2(XvfbSession::waitUntil([&] { return brightInCaption(down = shot(QStringLiteral("chat-down"))) == 0; }, 30000),
             qPrintable(QStringLiteral("%1 bright pixels (%2)").arg(brightInCaption(down)).arg(m_run.dir->path())));
}

// 帮助 → 显示/隐藏画线工具 maps the strip as a tool window of the main
// window, viewable and stacked above it.
void tst_ProgramAsUsed::drawingToolsOpenAboveTheMainWindow()
{
    startAll();
    if (QTest::currentTestFailed())
        return;
    // 帮助 is the fifth menu, the drawing tools its fourth entry.
    QVERIFY(pickMenuEntry(*m_run.x, m_run.window, kQuietPoint, 4, 3));
    const QStringList strips = m_run.x->waitForWindows(QStringLiteral("^画线工具$"), kWindowTimeoutMs);
    QCOMPARE(strips.size(), 1);
    const QString strip = strips.first();

    const XvfbSession::Result transient =
        m_run.x->run(QStringLiteral("xprop"), {QStringLiteral("-id"), strip, QStringLiteral("WM_TRANSIENT_FOR")});
    QVERIFY2(QString::fromLatin1(transient.out).trimmed().endsWith(hexId(m_run.window)), transient.out.constData());
    const XvfbSession::Result info = m_run.x->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), strip});
    QVERIFY2(info.out.contains("Map State: IsViewable"), info.out.constData());
    const XvfbSession::Result stacking =
        m_run.x->run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    const QString order = QString::fromLatin1(stacking.out);
    const int stripAt = order.indexOf(hexId(strip)), mainAt = order.indexOf(hexId(m_run.window));
    QVERIFY2(mainAt >= 0 && stripAt > mainAt, stacking.out.constData());
    QVERIFY(m_run.x->screenshot(m_run.dir->filePath(QStringLiteral("drawingtools.png"))));
}

// With the user folder below a regular file nothing can be kept: a titled
// box says so once, with the folder's path, beside the running program, and
// Escape closes it. It is the one box about it: the chat history has none.
void tst_ProgramAsUsed::unwritableUserFolderIsToldInABox()
{
    const QString blocker = m_run.dir->filePath(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    startAll(kSampleMarket, [&](QProcessEnvironment &env) {
        const QString home = blocker + QStringLiteral("/home");
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    });
    if (QTest::currentTestFailed())
        return;
    // Painted with its text, in front of the main window.
    const auto painted = [&](const QString &window, const QString &name) {
        return XvfbSession::waitUntil(
            [&] {
                const QImage box = shot(name, window);
                return colourCount(box, box.rect()) > 10;
            },
            10000);
    };
    const QStringList boxes = m_run.x->waitForWindows(QStringLiteral("^用户文件夹无法写入$"), kWindowTimeoutMs);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(painted(boxes.first(), QStringLiteral("unwritable")), qPrintable(m_run.dir->path()));
    QVERIFY(readAll(m_run.dir->filePath(QStringLiteral("program.err"))).contains(blocker));
    // The chat history cannot be made there either; the folder box said
    // so: the log names it, no box of the history's own comes.
    const QString err = m_run.dir->filePath(QStringLiteral("program.err"));
    QVERIFY2(XvfbSession::waitUntil([&] { return readAll(err).contains(QStringLiteral("chat history not kept")); },
                                    kWindowTimeoutMs),
             qPrintable(m_run.dir->path()));
    QVERIFY(closeWithEscape(*m_run.x, boxes.first(), QStringLiteral("^用户文件夹无法写入$")));
    shot(QStringLiteral("screen"), QStringLiteral("root")); // for a look after a failure
    QVERIFY(m_run.x->findWindows(QStringLiteral("^local database tips$")).isEmpty());
    QCOMPARE(m_run.program->state(), QProcess::Running);
    QVERIFY(!programMainWindow(*m_run.x, m_run.program->processId()).isEmpty());
    endProgram(*m_run.program, kExitTimeoutMs);
    QCOMPARE(m_run.program->exitCode(), 0);
}

// An optimised build writes debug lines to the crash log only: nothing of
// level "Debg" reaches the terminal, from the start to the very end.
void tst_ProgramAsUsed::terminalHoldsNoDebugLines()
{
#ifndef QT_NO_DEBUG
    QSKIP("a debug build also shows its debug lines on the terminal");
#endif
    startAll(kSampleMarket, [](QProcessEnvironment &env) { env.remove(QStringLiteral("VORN_DEBUG_TO_TERMINAL")); });
    if (QTest::currentTestFailed())
        return;
    QTest::qWait(3000);
    endProgram(*m_run.program, kExitTimeoutMs);
    QCOMPARE(m_run.program->exitCode(), 0);
    const QString terminal = readAll(m_run.dir->filePath(QStringLiteral("program.out")))
        + readAll(m_run.dir->filePath(QStringLiteral("program.err")));
    QVERIFY2(!terminal.contains(QLatin1String("[Debg]")), qPrintable(terminal.left(2000)));
}

// Started as a user starts it (no GL integration chosen), the program loads
// no GL library; the web program it starts gets the user's environment as
// it was, free to use what its engine needs.
void tst_ProgramAsUsed::webProgramKeepsTheUsersGlChoice()
{
    startAll(kSampleMarket, [](QProcessEnvironment &env) { env.remove(QStringLiteral("QT_XCB_GL_INTEGRATION")); });
    if (QTest::currentTestFailed())
        return;
    const qint64 pid = m_run.program->processId();
    const QString maps = readAll(QStringLiteral("/proc/%1/maps").arg(pid));
    QVERIFY(!maps.isEmpty());
    // Qt's GUI library links the GL dispatch libraries; what is left out is
    // the GLX integration with the Mesa driver it would load.
    for (const char *library : {"xcb-glx-integration", "_dri.so", "libLLVM", "libgallium"})
        QVERIFY2(!maps.contains(QLatin1String(library)), library);
    QString webEnvironment;
    XvfbSession::waitUntil(
        [&] {
            for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
                if (!entry.toLongLong() || !stat.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray text = stat.readAll();
                const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
                if (fields.value(1).toLongLong() == pid && text.contains("vornWebengine")) {
                    QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
                    if (environ.open(QIODevice::ReadOnly))
                        webEnvironment = QString::fromLocal8Bit(environ.readAll().replace('\0', '\n'));
                }
            }
            return !webEnvironment.isEmpty();
        },
        kWindowTimeoutMs);
    QVERIFY2(!webEnvironment.isEmpty(), "no web program");
    QVERIFY(webEnvironment.contains(QLatin1String("\nDISPLAY=")));
    QVERIFY(!webEnvironment.contains(QLatin1String("QT_XCB_GL_INTEGRATION=")));
}

// With no display, the run command starts the program on a virtual one of
// its own when the login is answered unseen; it ends with the program.
void tst_ProgramAsUsed::runCommandStartsWithoutADisplay()
{
    const QString root = m_run.dir->path();
    QVERIFY(prepareProgramFolder(root, QStringLiteral(TARVO_BINARY), QStringLiteral(WEB_PROGRAM_BINARY), 0, {}));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/home/.local/share"));
    env.insert(QStringLiteral("TARVO_LOGIN_ANSWER"), QStringLiteral("account"));
    env.insert(QStringLiteral("TARVO_BUILD_DIR"), root);
    env.insert(QStringLiteral("TARVO_SKIP_BUILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.setStandardOutputFile(m_run.dir->filePath(QStringLiteral("run.out")));
    run.setStandardErrorFile(m_run.dir->filePath(QStringLiteral("run.err")));
    run.start(QStringLiteral("bash"), {QStringLiteral(VORN_SOURCE_DIR "/scripts/run.sh")});
    QVERIFY(run.waitForStarted(10000));

    // The program of this folder, once it runs, and its display.
    const QString program = QFileInfo(root + QStringLiteral("/bin/Tarvo")).canonicalFilePath();
    qint64 pid = 0;
    QProcessEnvironment shown;
    XvfbSession::waitUntil(
        [&] {
            for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                if (entry.toLongLong() && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(entry)) == program) {
                    // The run command asks the program where its lock is
                    // first: that short run shows no window.
                    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
                    if (!cmdline.open(QIODevice::ReadOnly) || cmdline.readAll().contains("--lock-path"))
                        continue;
                    QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
                    if (!environ.open(QIODevice::ReadOnly))
                        continue;
                    for (const QByteArray &pair : environ.readAll().split('\0')) {
                        const int eq = pair.indexOf('=');
                        if (pair.startsWith("DISPLAY=") || pair.startsWith("XAUTHORITY="))
                            shown.insert(QString::fromLocal8Bit(pair.left(eq)), QString::fromLocal8Bit(pair.mid(eq + 1)));
                    }
                    pid = entry.toLongLong();
                }
            }
            return pid > 0;
        },
        kWindowTimeoutMs);
    QVERIFY2(pid > 0, qPrintable(readAll(m_run.dir->filePath(QStringLiteral("run.err")))));
    QVERIFY(shown.contains(QStringLiteral("DISPLAY")));
    // Its main window shows on that display.
    bool windowShown = false;
    XvfbSession::waitUntil(
        [&] {
            QProcess search;
            search.setProcessEnvironment(shown);
            search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                     QStringLiteral("--pid"), QString::number(pid)});
            if (!search.waitForFinished(5000))
                return false;
            for (const QString &id : QString::fromLatin1(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                QProcess geometry;
                geometry.setProcessEnvironment(shown);
                geometry.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id});
                geometry.waitForFinished(5000);
                windowShown = windowShown || geometry.readAllStandardOutput().contains("Geometry: 1360x840");
            }
            return windowShown;
        },
        kWindowTimeoutMs);
    QVERIFY(windowShown);
    QVERIFY(readAll(m_run.dir->filePath(QStringLiteral("run.out"))).contains(QLatin1String("No display")));

    ::kill(pid_t(pid), SIGTERM);
    QVERIFY(run.waitForFinished(kExitTimeoutMs));
    QCOMPARE(run.exitCode(), 0);
}

QTEST_MAIN(tst_ProgramAsUsed)
#include "tst_programasused.moc"
