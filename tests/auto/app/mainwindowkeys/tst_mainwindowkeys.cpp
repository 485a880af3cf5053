// The main window used by keys as a keyboard types them, looked at on a
// private X server with a window manager: the title bar's menus reached by
// Alt and the arrows, every Tab stop showing where the keys are, Return
// pressing the button that has the keys, the windows of the main window
// staying above it, a laptop screen's small window, and the status bar
// while the quote link is down.
#include "peerprogramrun.h"
#include "pixelchecks.h"
#include "samplechatpages.h"
#include "stillwindow.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace PixelChecks;

using namespace ProgramTest;

using StillWindow::visiblyDiffering;

namespace {

constexpr int kTitleBarHeight = 40;
constexpr int kStatusBarHeight = 42;
constexpr int kSideBarWidth = 70;
const QString kSampleMarket = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_market.json");
const QString kSampleChat = QStringLiteral(VORN_SOURCE_DIR "/tests/peers/sample_chat.json");

bool isMarkRed(const QImage &shot, int x, int y)
{
    const QColor c = shot.pixelColor(x, y);
    return c.red() > 180 && c.green() < 120 && c.blue() < 120;
}

// Where the side bar marks its current page (red, as 首页 at the start):
// the mean height of its red pixels, leaving out those already red in
// `since` (the logo above the buttons stays red); -1 when it shows none.
double currentPageMarkY(const QImage &shot, const QImage &since = QImage())
{
    if (shot.isNull())
        return -1;
    qint64 sum = 0, count = 0;
    for (int y = kTitleBarHeight; y < shot.height() - kStatusBarHeight; ++y) {
        for (int x = 0; x < kSideBarWidth; ++x) {
            if (isMarkRed(shot, x, y) && !(since.size() == shot.size() && isMarkRed(since, x, y))) {
                sum += y;
                ++count;
            }
        }
    }
    return count > 20 ? double(sum) / count : -1;
}

QString hexId(const QString &decimalId)
{
    return QStringLiteral("0x%1").arg(decimalId.toULongLong(), 0, 16);
}

// The vertical separators of the title bar's right half, right to left.
QVector<int> titleBarLines(const QImage &shot)
{
    QVector<int> lines;
    if (shot.isNull())
        return lines;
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

using StillWindow::colouredPixels;

// The rows of an area that hold anything but its background: a line of
// digits fills the height of a digit, dashes and colons only a few rows.
int inkedRows(const QImage &image, const QRect &area)
{
    const QRect r = area.intersected(image.rect());
    const QRgb ground = mostCommon(image, r).rgb();
    int rows = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        bool inked = false;
        for (int x = r.left(); x <= r.right() && !inked; ++x) {
            const QRgb p = image.pixel(x, y);
            inked = qMax(qAbs(qRed(p) - qRed(ground)), qMax(qAbs(qGreen(p) - qGreen(ground)), qAbs(qBlue(p) - qBlue(ground)))) > 60;
        }
        rows += inked;
    }
    return rows;
}

// Where a menu entry is and what opening it does.
enum class Effect { Page, Window, Minimise, Skin, LogIn, GuestLogIn };

struct MenuEntry
{
    int menu;
    int entry;
    const char *caption;
    Effect effect;
    int page;        // Page: the page, and the child (-1: none) shown
    int child;
    const char *title; // Window: the title of the window that opens
};

// Every entry of the five menus, in their order; 注销 last of all, since the
// guest it leaves has no account for the others.
const MenuEntry kMenuEntries[] = {
    {0, 0, "切换账号", Effect::LogIn, 0, 0, ""},
    {0, 1, "最小化设置", Effect::Minimise, 0, 0, ""},
    {0, 2, "导入自选股", Effect::Window, 0, 0, "^导入自选股$"},
    {0, 3, "切换白版", Effect::Skin, 0, 0, ""},
    {0, 5, "退出系统", Effect::Window, 0, 0, "^退出$"},
    {1, 0, "自选股", Effect::Page, 1, 0, ""},
    {1, 1, "沪深指数", Effect::Page, 2, 8, ""},
    {1, 2, "沪深板块", Effect::Page, 4, 103, ""},
    {1, 3, "涨幅排名", Effect::Page, 2, 0, ""},
    {1, 4, "沪深股票", Effect::Page, 2, 1, ""},
    {1, 5, "资金流向", Effect::Page, 2, 1, ""},
    {2, 0, "机会", Effect::Page, 6, 0, ""},
    {2, 1, "7*24小时资讯", Effect::Page, 6, 1, ""},
    {2, 2, "经济日历", Effect::Page, 6, 2, ""},
    {2, 3, "股市日历", Effect::Page, 6, 3, ""},
    {2, 4, "自选股新闻", Effect::Page, 6, 5, ""},
    {3, 0, "板块监测", Effect::Page, 4, 103, ""},
    {3, 1, "集合竞价", Effect::Page, 7, 0, ""},
    {3, 2, "数据", Effect::Page, 7, 0, ""},
    {4, 0, "关于我们", Effect::Window, 0, 0, "^关于我们$"},
    {4, 1, "产品说明书", Effect::Window, 0, 0, "^产品说明书$"},
    {4, 2, "快捷键列表", Effect::Window, 0, 0, "^快捷键列表$"},
    {4, 3, "显示/隐藏画线工具", Effect::Window, 0, 0, "^画线工具$"},
    {0, 3, "切换黑版", Effect::Skin, 0, 0, ""},
    {0, 4, "注销", Effect::GuestLogIn, 0, 0, ""},
};

} // namespace

class tst_MainWindowKeys : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void menuRowTakesTheKeysOnAlt();
    void everyMenuEntryOpensFromTheKeyboard();
    void everyTabStopShowsTheFocus_data();
    void everyTabStopShowsTheFocus();
    void returnPressesTheFocusedButton();
    void keyListStaysAboveAfterAKick();
    void closingMiniShowsTheMainWindow();
    void motionBoxOpensCentredOnTheMainWindow();
    void laptopScreenHoldsTheSmallestWindow();
    void indexesAndClockSayTheLinkIsDown();

private:
    void startAll(const QSize &screen = QSize(1920, 1080), const QStringList &peerArgs = {});
    QImage shot(const QString &name, const QString &window = QString());
    // Types keys one after another into whatever has the keyboard.
    bool keys(const QStringList &sequence);
    bool pickEntry(int menu, int entry);
    QStringList programWindows() const;
    // Waits until the program's window has painted its whole frame.
    QImage steadyShot(const QString &name, const QList<QRect> &masks = {});
    // The picture later ones are compared with: once the window has settled
    // (the clock as m_clock says) and holds still outside masks.
    QImage settledShot(const QString &name, const QList<QRect> &masks);

    PeerProgramRun m_run;
    // What the window's settling waits for of the clock; a test that holds
    // the time answer back waits for it not at all.
    StillWindow::Clock m_clock = StillWindow::Clock::Answered;
};

void tst_MainWindowKeys::initTestCase()
{
    const QString missing = missingWindowTools();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void tst_MainWindowKeys::init()
{
    m_run.renew();
    m_clock = StillWindow::Clock::Answered;
}

void tst_MainWindowKeys::cleanup()
{
    m_run.end(kExitTimeoutMs);
}

void tst_MainWindowKeys::startAll(const QSize &screen, const QStringList &peerArgs)
{
    QString failed;
    QVERIFY2(m_run.startLoggedIn(screen, kSampleMarket, &failed, peerArgs), qPrintable(failed));
    // The log-in answered and what the window waits for from the server
    // drawn: the window has settled (the market still moves).
    const QImage size = shot(QStringLiteral("started"));
    QVERIFY2(!settledShot(QStringLiteral("started"), StillWindow::selfChanging(size.size(), false)).isNull(),
             qPrintable(m_run.dir->path()));
}

QImage tst_MainWindowKeys::shot(const QString &name, const QString &window)
{
    return m_run.shot(name, window);
}

QImage tst_MainWindowKeys::steadyShot(const QString &name, const QList<QRect> &masks)
{
    QImage last = shot(name);
    // Two pictures in a row alike: a shot takes long enough for a change
    // under way to show between them.
    XvfbSession::waitUntil(
        [&] {
            const QImage next = shot(name);
            const bool same = visiblyDiffering(next, last, masks) == 0;
            last = next;
            return same;
        },
        10000);
    return last;
}

QImage tst_MainWindowKeys::settledShot(const QString &name, const QList<QRect> &masks)
{
    QString why;
    const QImage settled = StillWindow::settledPicture([&] { return shot(name); }, *m_run.peer, *m_run.x, masks,
                                                       kWindowTimeoutMs, &why, m_clock);
    if (settled.isNull())
        qWarning("%s: the window did not settle: %s", qPrintable(name), qPrintable(why));
    return settled;
}

bool tst_MainWindowKeys::keys(const QStringList &sequence)
{
    for (const QString &key : sequence) {
        // No --window: the keys go where the keyboard focus is, as typed.
        // They reach the window in order; one that opens a menu hands the
        // next to it inside the program, so none waits for the last.
        if (!m_run.x->run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key}).ok())
            return false;
    }
    return true;
}

bool tst_MainWindowKeys::pickEntry(int menu, int entry)
{
    m_run.x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_run.window}, 5000);
    QStringList sequence{QStringLiteral("alt")};
    for (int i = 0; i < menu; ++i)
        sequence << QStringLiteral("Right");
    sequence << QStringLiteral("Down");
    for (int i = 0; i < entry; ++i)
        sequence << QStringLiteral("Down");
    sequence << QStringLiteral("Return");
    return keys(sequence);
}

QStringList tst_MainWindowKeys::programWindows() const
{
    const XvfbSession::Result r =
        m_run.x->run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                             QString::number(m_run.program->processId())});
    return QString::fromLatin1(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Alt pressed and released alone marks the first menu of the title bar;
// the arrows move the mark, Down opens the menu, Escape closes it and a
// second Escape gives the keys back (the title bar looks as before).
void tst_MainWindowKeys::menuRowTakesTheKeysOnAlt()
{
    startAll();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_run.x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_run.window}).ok());
    auto titleBar = [this](const QString &name) {
        const QImage whole = shot(name);
        return whole.copy(0, 0, whole.width(), kTitleBarHeight);
    };
    // The title bar drawn as the active window's, holding still.
    QImage before = titleBar(QStringLiteral("menurow-before"));
    QVERIFY(XvfbSession::waitUntil(
        [&] {
            const QImage next = titleBar(QStringLiteral("menurow-before"));
            const bool same = visiblyDiffering(next, before) == 0;
            before = next;
            return same;
        },
        10000));
    QVERIFY(keys({QStringLiteral("alt")}));
    QImage marked;
    QRect where;
    QVERIFY2(XvfbSession::waitUntil([&] { return visiblyDiffering(marked = titleBar(QStringLiteral("menurow-alt")), before, {}, &where) > 20; },
                                    5000),
             "Alt marks nothing in the title bar");
    // The mark is on the menu row: the right half of the bar, left of the chat button.
    QVERIFY2(where.left() > before.width() / 3, qPrintable(QStringLiteral("marked at x %1").arg(where.left())));
    const QRect first = where;
    QVERIFY(keys({QStringLiteral("Right")}));
    QImage moved;
    QVERIFY(XvfbSession::waitUntil([&] { return visiblyDiffering(moved = titleBar(QStringLiteral("menurow-right")), before, {}, &where) > 20; }, 5000));
    QVERIFY2(where.center().x() > first.center().x(), "Right did not move the mark to the next menu");
    const int windowsBefore = programWindows().size();
    QVERIFY(keys({QStringLiteral("Down")}));
    QVERIFY2(XvfbSession::waitUntil([&] { return programWindows().size() > windowsBefore; }, 5000), "Down opened no menu");
    QVERIFY(keys({QStringLiteral("Escape")}));
    QVERIFY(XvfbSession::waitUntil([&] { return programWindows().size() == windowsBefore; }, 5000));
    QVERIFY(keys({QStringLiteral("Escape")}));
    QVERIFY2(XvfbSession::waitUntil([&] { return visiblyDiffering(titleBar(QStringLiteral("menurow-back")), before) == 0; }, 5000),
             qPrintable(m_run.dir->path()));
    // The keys are back with the window: a function key switches the page.
    const int switches = crashLogPageSwitches(m_run.dir->filePath(QStringLiteral("home"))).size();
    QVERIFY(keys({QStringLiteral("F3")}));
    QVERIFY(XvfbSession::waitUntil([&] { return crashLogPageSwitches(m_run.dir->filePath(QStringLiteral("home"))).size() > switches; }, 15000));
}

// Each of the 25 entries (the skin's twice), picked with Alt, the arrows and
// Return as a keyboard types them, does what it says.
void tst_MainWindowKeys::everyMenuEntryOpensFromTheKeyboard()
{
    startAll();
    if (QTest::currentTestFailed())
        return;
    const QString home = m_run.dir->filePath(QStringLiteral("home"));
    for (const MenuEntry &e : kMenuEntries) {
        const QString caption = QString::fromUtf8(e.caption);
        const int switches = crashLogPageSwitches(home).size();
        const int logins = m_run.peer->frames(-1, kLoginCmd).size();
        const QImage before = shot(QStringLiteral("before-%1-%2").arg(e.menu).arg(e.entry));
        QVERIFY2(pickEntry(e.menu, e.entry), qPrintable(caption));
        switch (e.effect) {
        case Effect::Page: {
            QStringList lines;
            QVERIFY2(XvfbSession::waitUntil([&] { return (lines = crashLogPageSwitches(home)).size() > switches; }, 15000),
                     qPrintable(caption + QStringLiteral(": no page switch")));
            const QString line = lines.last();
            QVERIFY2(line.contains(QStringLiteral("(%1)").arg(e.page))
                         && line.contains(QStringLiteral(" 子页面:")) && line.endsWith(QStringLiteral("(%1)").arg(e.child)),
                     qPrintable(caption + QStringLiteral(": ") + line));
            break;
        }
        case Effect::Window: {
            const QStringList found = m_run.x->waitForWindows(QString::fromUtf8(e.title), kWindowTimeoutMs);
            QVERIFY2(found.size() == 1, qPrintable(caption));
            QVERIFY2(closeWithEscape(*m_run.x, found.first(), QString::fromUtf8(e.title)), qPrintable(caption));
            break;
        }
        case Effect::Minimise:
            QVERIFY2(XvfbSession::waitUntil([&] { return !programWindows().contains(m_run.window); }, 10000), "not minimised");
            QVERIFY(m_run.x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_run.window}).ok());
            QVERIFY(XvfbSession::waitUntil([&] { return programWindows().contains(m_run.window); }, 10000));
            break;
        case Effect::Skin: {
            const QRect bar(0, 0, before.width(), kTitleBarHeight);
            QVERIFY2(XvfbSession::waitUntil(
                         [&] { return mostCommon(shot(QStringLiteral("skin")), bar) != mostCommon(before, bar); }, 10000),
                     qPrintable(caption));
            break;
        }
        case Effect::LogIn:
        case Effect::GuestLogIn:
            // The log-in dialog is answered unseen in this run; a new log-in
            // reaches the server.
            QVERIFY2(QTest::qWaitFor([&] { return m_run.peer->frames(-1, kLoginCmd).size() > logins; }, kPeerTimeoutMs),
                     qPrintable(caption));
            // The next entry is picked once the log-in is answered.
            QVERIFY2(QTest::qWaitFor([&] { return SampleChat::answeredAll(*m_run.peer, kLoginCmd); }, kPeerTimeoutMs),
                     qPrintable(caption));
            break;
        }
    }
    QCOMPARE(m_run.program->state(), QProcess::Running);
}

void tst_MainWindowKeys::everyTabStopShowsTheFocus_data()
{
    QTest::addColumn<bool>("white");
    QTest::addColumn<bool>("timeLate");
    QTest::newRow("black skin") << false << false;
    QTest::newRow("white skin") << true << false;
    // The server answers the clock 4 s after each question: the walk does
    // not wait for it, so its first answer may come before the walk's first
    // picture or during the walk, and nothing the walk compares may change.
    QTest::newRow("black skin, time answered late") << false << true;
    QTest::newRow("white skin, time answered late") << true << true;
}

// Tab walks the main window: every stop changes the picture (the control
// that has the keys shows it), and the ten side-bar buttons are stops of
// their own, one below the other.
void tst_MainWindowKeys::everyTabStopShowsTheFocus()
{
    QFETCH(bool, white);
    QFETCH(bool, timeLate);
    if (timeLate) {
        m_run.peerCommands << QJsonObject{{"op", "set"}, {"time_delay_s", 4}};
        m_clock = StillWindow::Clock::Any;
    }
    startAll();
    if (QTest::currentTestFailed())
        return;
    if (white) {
        const QImage black = shot(QStringLiteral("skin-black"));
        const QRect bar(0, 0, black.width(), kTitleBarHeight);
        QVERIFY(pickEntry(0, 3));
        QVERIFY(XvfbSession::waitUntil([&] { return mostCommon(shot(QStringLiteral("skin-white")), bar) != mostCommon(black, bar); },
                                       10000));
    }
    QVERIFY(m_run.x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_run.window}).ok());
    // The market held still, so the index figures and the motion strip
    // (which has stops of its own) stay as they are; the clock is left out.
    QVERIFY(StillWindow::holdMarket(*m_run.peer));
    const QList<QRect> masks = StillWindow::selfChanging(shot(QStringLiteral("tab-size")).size(), true);
    // The page has the keys at the start, and shows no mark for them; the
    // picture is of the settled window (after a skin switch as well).
    const QImage unfocused = settledShot(QStringLiteral("tab0"), masks);
    QVERIFY2(!unfocused.isNull(), qPrintable(m_run.dir->path()));
    QImage before = unfocused;
    QVector<QRect> stops;
    // More presses than the window has stops: the walk comes round again.
    constexpr int kPresses = 34;
    for (int step = 1; step <= kPresses; ++step) {
        QVERIFY(keys({QStringLiteral("Tab")}));
        QImage after;
        QRect where;
        const QString name = QStringLiteral("tab%1").arg(step);
        const bool changed = XvfbSession::waitUntil(
            [&] { return visiblyDiffering(after = shot(name), before, masks, &where) > 20; }, 4000);
        QVERIFY2(changed, qPrintable(QStringLiteral("Tab %1 shows nothing (%2)").arg(step).arg(m_run.dir->path())));
        // Not only the last stop's mark gone: a mark of this stop's own.
        QRect mark;
        QVERIFY2(visiblyDiffering(after, unfocused, masks, &mark) > 20,
                 qPrintable(QStringLiteral("Tab %1 looks as with no focus shown (%2)").arg(step).arg(m_run.dir->path())));
        stops << mark;
        before = steadyShot(name, masks);
    }
    // Ten steps in a row inside the side bar, each lower than the last.
    int best = 0, run = 0;
    for (int i = 0; i < stops.size(); ++i) {
        const bool inSideBar = stops.at(i).right() < kSideBarWidth + 2;
        const bool lower = i > 0 && stops.at(i).center().y() > stops.at(i - 1).center().y();
        run = inSideBar ? (run > 0 && lower ? run + 1 : 1) : 0;
        best = qMax(best, run);
    }
    QVERIFY2(best >= 10, qPrintable(QStringLiteral("%1 side-bar buttons in a row (%2)").arg(best).arg(m_run.dir->path())));
}

// Return presses the button that has the keys, as Space does: Tab to the
// side bar's 自选 and Return shows that page (the side bar's red mark moves
// to it), the same for 个股, Tab on to 青语 and Return opens the chat; there
// Tab to the emoji button and Return opens the emoji picker.
void tst_MainWindowKeys::returnPressesTheFocusedButton()
{
    startAll(QSize(1920, 1080), {QStringLiteral("--chat"), kSampleChat});
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_run.x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_run.window}).ok());
    const QImage start = settledShot(QStringLiteral("return-start"),
                                     StillWindow::selfChanging(shot(QStringLiteral("return-size")).size(), false));
    QVERIFY2(!start.isNull(), qPrintable(m_run.dir->path()));
    const double home = currentPageMarkY(start);
    QVERIFY2(home > 0, qPrintable(m_run.dir->path()));

    // From the page: the status bar's four stops, then the side bar's 首页
    // and 自选 (the Tab stop test walks the whole order).
    QVERIFY(keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"),
                  QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Return")}));
    double mark = -1;
    QVERIFY2(XvfbSession::waitUntil([&] { return (mark = currentPageMarkY(shot(QStringLiteral("return-self")), start)) > home + 30; },
                                    kWindowTimeoutMs),
             qPrintable(QStringLiteral("自选 not shown (%1 -> %2) %3").arg(home).arg(mark).arg(m_run.dir->path())));
    const double self = mark;

    // The next stop is 个股.
    QVERIFY(keys({QStringLiteral("Tab"), QStringLiteral("Return")}));
    QVERIFY2(XvfbSession::waitUntil([&] { return (mark = currentPageMarkY(shot(QStringLiteral("return-stock")), start)) > self + 30; },
                                    kWindowTimeoutMs),
             qPrintable(QStringLiteral("个股 not shown (%1 -> %2) %3").arg(self).arg(mark).arg(m_run.dir->path())));

    // On through the rest of the side bar, the title bar's account, back
    // button, notices and 在线支付, to 青语.
    QVERIFY(m_run.x->findWindows(QStringLiteral("^青语$")).isEmpty());
    QStringList sequence;
    for (int i = 0; i < 12; ++i)
        sequence << QStringLiteral("Tab");
    QVERIFY(keys(sequence));
    steadyShot(QStringLiteral("return-chat-button"));
    QVERIFY(keys({QStringLiteral("Return")}));
    const QStringList chats = m_run.x->waitForWindows(QStringLiteral("^青语$"), kWindowTimeoutMs);
    QVERIFY2(chats.size() == 1, qPrintable(m_run.dir->path()));

    // In the chat window the message input has the keys (Return sends
    // there); Tab reaches the emoji button, and Return opens its picker
    // of yellow faces over the conversation.
    const QString chat = chats.first();
    // As the keys themselves are given: activated, or else focused, when the
    // window manager does not answer the activation in time.
    if (!m_run.x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), chat}).ok())
        QVERIFY(m_run.x->run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), chat}).ok());
    QVERIFY(waitUntilSettled(*m_run.x, chat, m_run.dir->filePath(QStringLiteral("chat.png")), kWindowTimeoutMs));
    const QRect area = m_run.x->windowGeometry(chat);
    const auto faces = [&](const QString &name) {
        const QString path = m_run.dir->filePath(name);
        if (!m_run.x->screenshot(path))
            return -1;
        const QImage screen(path);
        int count = 0;
        const QRect r = area & screen.rect();
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = screen.pixelColor(x, y);
                count += c.red() > 200 && c.green() > 170 && c.blue() < 90;
            }
        }
        return count;
    };
    const int before = faces(QStringLiteral("chat-before.png"));
    QVERIFY(before >= 0);
    QVERIFY(keys({QStringLiteral("Tab"), QStringLiteral("Return")}));
    int after = 0;
    QVERIFY2(XvfbSession::waitUntil([&] { return (after = faces(QStringLiteral("chat-after.png"))) > before + 500; },
                                    kWindowTimeoutMs),
             qPrintable(QStringLiteral("no emoji picker (%1 -> %2) %3").arg(before).arg(after).arg(m_run.dir->path())));
}

// The key list belongs to the main window: a log-in-elsewhere box, which
// brings the main window forward, leaves the list above it.
void tst_MainWindowKeys::keyListStaysAboveAfterAKick()
{
    startAll();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(pickEntry(4, 2));
    const QStringList lists = m_run.x->waitForWindows(QStringLiteral("^快捷键列表$"), kWindowTimeoutMs);
    QCOMPARE(lists.size(), 1);
    const QString list = lists.first();
    QVERIFY(m_run.peer->commandAndWait(QJsonObject{{"op", "send"},
                                               {"cmd", kKickCmd},
                                               {"reply", QJsonObject{{"message", "QuoteProto.UserLoginKickInfo"},
                                                                     {"text", "uid: 10001 device_type: 1 kick_desc: \"另一台电脑\""}}}},
                                   kPeerTimeoutMs));
    const QStringList boxes = m_run.x->waitForWindows(QStringLiteral("^重新登录$"), kWindowTimeoutMs);
    QCOMPARE(boxes.size(), 1);
    auto stacking = [this] {
        return QString::fromLatin1(
            m_run.x->run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}).out);
    };
    // The box is up and has brought the main window forward: the window
    // manager stacks the box above it.
    QString order;
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     order = stacking();
                     const int mainAt = order.indexOf(hexId(m_run.window));
                     return mainAt >= 0 && order.indexOf(hexId(boxes.first())) > mainAt;
                 },
                 kWindowTimeoutMs),
             qPrintable(order));
    // The main window asked to the front as well, as a click on it does (the
    // box it owns may keep the keys: --sync then waits in vain, and that is
    // no fault).
    m_run.x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_run.window});
    const XvfbSession::Result transient =
        m_run.x->run(QStringLiteral("xprop"), {QStringLiteral("-id"), list, QStringLiteral("WM_TRANSIENT_FOR")});
    QVERIFY2(QString::fromLatin1(transient.out).trimmed().endsWith(hexId(m_run.window)), transient.out.constData());
    order = stacking();
    const int listAt = order.indexOf(hexId(list)), mainAt = order.indexOf(hexId(m_run.window));
    QVERIFY2(mainAt >= 0 && listAt > mainAt, qPrintable(order));
    QVERIFY(m_run.x->screenshot(m_run.dir->filePath(QStringLiteral("after-kick.png"))));
}

// MINI puts the main window away for the watch window; closing that (its
// 关闭 button, by keys) brings the main window back, not minimised.
void tst_MainWindowKeys::closingMiniShowsTheMainWindow()
{
    startAll();
    if (QTest::currentTestFailed())
        return;
    // From the right: the window buttons, a line, MINI, a line.
    const QVector<int> lines = titleBarLines(shot(QStringLiteral("mini-before")));
    QVERIFY2(lines.size() >= 2, qPrintable(m_run.dir->path()));
    QVERIFY(m_run.x->run(QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QStringLiteral("--window"), m_run.window,
                      QString::number((lines.at(0) + lines.at(1)) / 2), QString::number(kTitleBarHeight / 2),
                      QStringLiteral("click"), QStringLiteral("1")})
                .ok());
    const QString mini = m_run.x->waitForWindows(QStringLiteral("^MINI盯盘$"), kWindowTimeoutMs).value(0);
    QVERIFY(XvfbSession::waitUntil([&] { return !programWindows().contains(m_run.window); }, 10000));
    // 关闭 is the button after 还原主窗口, which has the keys.
    QVERIFY(m_run.x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), mini}).ok());
    QVERIFY(keys({QStringLiteral("Tab"), QStringLiteral("space")}));
    QVERIFY(XvfbSession::waitUntil([&] { return m_run.x->findWindows(QStringLiteral("^MINI盯盘$")).isEmpty(); }, 10000));
    QVERIFY2(XvfbSession::waitUntil([&] { return programWindows().contains(m_run.window); }, 10000),
             "the main window stays minimised");
    const XvfbSession::Result state = m_run.x->run(QStringLiteral("xprop"), {QStringLiteral("-id"), m_run.window, QStringLiteral("_NET_WM_STATE")});
    QVERIFY2(!state.out.contains("_NET_WM_STATE_HIDDEN"), state.out.constData());
}

// The 短线异动 list opens centred on the main window.
void tst_MainWindowKeys::motionBoxOpensCentredOnTheMainWindow()
{
    startAll();
    if (QTest::currentTestFailed())
        return;
    const QRect main = m_run.x->windowGeometry(m_run.window);
    // The » button ends the motion cell, left of the search box and the clock.
    const QImage whole = shot(QStringLiteral("motion-before"));
    QVERIFY(!whole.isNull());
    QVERIFY(m_run.x->run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_run.window}).ok());
    // From the page, Tab reaches 留言 and then » (the Tab stop test walks
    // the whole order); Space presses it.
    QVERIFY(keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")}));
    const QString box = m_run.x->waitForWindows(QStringLiteral("^短线异动$"), kWindowTimeoutMs).value(0);
    QVERIFY2(!box.isEmpty(), qPrintable(m_run.dir->path()));
    const QRect placed = m_run.x->windowGeometry(box);
    // Centred, give or take the window manager's frame around the box.
    const int dx = placed.center().x() - main.center().x(), dy = placed.center().y() - main.center().y();
    QVERIFY2(qAbs(dx) <= 20 && qAbs(dy) <= 40,
             qPrintable(QStringLiteral("%1,%2 off the centre").arg(dx).arg(dy)));
    QVERIFY(closeWithEscape(*m_run.x, box, QStringLiteral("^短线异动$")));
}

// On a 1366x768 screen the window can be made 1024x640, and there every part
// is whole and usable: each index its name and figure, the side bar's
// buttons within reach (a scroll bar), the page area scrolls. Asked for
// 800x600 it stops at its minimum.
void tst_MainWindowKeys::laptopScreenHoldsTheSmallestWindow()
{
    startAll(QSize(1366, 768));
    if (QTest::currentTestFailed())
        return;
    // The first answers fill every index: they rise or fall.
    QVERIFY2(XvfbSession::waitUntil(
                 [&] {
                     const QImage live = shot(QStringLiteral("laptop-live"));
                     return colouredPixels(live, StillWindow::indexRow(live.size())) > 50;
                 },
                 20000),
             qPrintable(m_run.dir->path()));
    QVERIFY(StillWindow::holdMarket(*m_run.peer));
    const QSize small(1024, 640);
    QVERIFY(m_run.x->run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), m_run.window, QString::number(small.width()),
                                                 QString::number(small.height())})
                .ok());
    QTRY_COMPARE_WITH_TIMEOUT(m_run.x->windowGeometry(m_run.window).size(), small, 10000);
    // Drawn at that size and holding still (the clock left out).
    const QImage picture = steadyShot(QStringLiteral("window1024x640"), StillWindow::selfChanging(small, true));
    QCOMPARE(picture.size(), small);
    // The status bar's index row: six indexes between five separators, each
    // drawn with its name and its figure (text on both sides of a gap).
    const int barTop = picture.height() - 1 - kStatusBarHeight;
    const int top = barTop + 2, bottom = barTop + 17;
    const QRgb background = picture.pixel(picture.width() - 3, barTop + 6);
    auto inked = [&](int x, int *count = nullptr, bool *oneColour = nullptr) {
        int n = 0;
        QRgb firstInk = 0;
        bool same = true;
        for (int y = top; y <= bottom; ++y) {
            const QRgb p = picture.pixel(x, y);
            if (p == background)
                continue;
            if (n++ == 0)
                firstInk = p;
            else
                same = same && p == firstInk;
        }
        if (count)
            *count = n;
        if (oneColour)
            *oneColour = same;
        return n > 0;
    };
    // The separators: columns drawn the whole row high in one colour.
    QVector<int> bounds{0};
    int lastInk = -1;
    for (int x = 1; x < picture.width() - 1; ++x) {
        int n = 0;
        bool same = false;
        if (inked(x, &n, &same))
            lastInk = x;
        if (n >= 14 && same && !inked(x - 1) && !inked(x + 1))
            bounds << x;
    }
    bounds << picture.width() - 1;
    QVERIFY2(bounds.size() == 7, qPrintable(QStringLiteral("%1 separators (%2)").arg(bounds.size() - 2).arg(m_run.dir->path())));
    // Between two separators: the name, a gap, the figure.
    for (int i = 0; i + 1 < bounds.size(); ++i) {
        int runs = 0, gap = 100;
        for (int x = bounds[i] + 1; x < bounds[i + 1]; ++x) {
            if (inked(x)) {
                runs += gap >= 4;
                gap = 0;
            } else {
                ++gap;
            }
        }
        QVERIFY2(runs >= 2, qPrintable(QStringLiteral("index %1: %2 parts drawn (%3)").arg(i + 1).arg(runs).arg(m_run.dir->path())));
    }
    QVERIFY2(lastInk < picture.width() - 10, qPrintable(QStringLiteral("the index row ends at %1").arg(lastInk)));
    // The side bar: a scroll bar reaches the buttons below the window's edge.
    const QRect sideBar(kSideBarWidth - 8, 80, 7, picture.height() - 80 - kStatusBarHeight - 4);
    QVERIFY2(colourCount(picture, sideBar) > 1, qPrintable(m_run.dir->path()));
    // The page area scrolls: its bars along the right and bottom edges.
    const QRect right(picture.width() - 9, 120, 7, picture.height() - 220);
    const QRect under(kSideBarWidth + 20, picture.height() - kStatusBarHeight - 9, picture.width() - kSideBarWidth - 60, 6);
    QVERIFY2(colourCount(picture, right) > 1 && colourCount(picture, under) > 1, qPrintable(m_run.dir->path()));

    // The window's own least size, as it tells the window manager.
    const QByteArray hints =
        m_run.x->run(QStringLiteral("xprop"), {QStringLiteral("-id"), m_run.window, QStringLiteral("WM_NORMAL_HINTS")}).out;
    const QRegularExpressionMatch minimum =
        QRegularExpression(QStringLiteral("minimum size: (\\d+) by (\\d+)")).match(QString::fromLatin1(hints));
    QVERIFY2(minimum.hasMatch(), hints.constData());
    const QSize expected(qMax(800, minimum.captured(1).toInt()), qMax(600, minimum.captured(2).toInt()));
    QVERIFY(m_run.x->run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), m_run.window, QStringLiteral("800"),
                                                 QStringLiteral("600")})
                .ok());
    QTRY_COMPARE_WITH_TIMEOUT(m_run.x->windowGeometry(m_run.window).size(), expected, 10000);
    const QSize least = m_run.x->windowGeometry(m_run.window).size();
    qInfo("asked for 800x600, the window is %dx%d", least.width(), least.height());
    QVERIFY(least.width() <= small.width() && least.height() <= small.height());
    QVERIFY(least.width() >= 800 && least.height() >= 600);
}

// While the quote link is down (the server killed) each index shows no
// figures and no rise or fall colour, and the clock --:--:--, unchanging;
// a server on the same port brings both back with its first answers.
void tst_MainWindowKeys::indexesAndClockSayTheLinkIsDown()
{
    startAll();
    if (QTest::currentTestFailed())
        return;
    const QImage size = shot(QStringLiteral("live-size"));
    const QRect indexRow(0, size.height() - kStatusBarHeight, size.width(), kStatusBarHeight / 2);
    // The clock's time: the right end of the second row, right of the plug.
    const QRect clock(size.width() - 38, size.height() - kStatusBarHeight / 2, 36, kStatusBarHeight / 2 - 1);
    QImage live;
    QVERIFY2(XvfbSession::waitUntil([&] { return colouredPixels(live = shot(QStringLiteral("live")), indexRow) > 50; }, 20000),
             "no rising or falling index");
    // The clock reads the server's time once its answer to the clock's
    // question has come, which may be a few seconds after the first figures.
    QVERIFY2(XvfbSession::waitUntil([&] { return inkedRows(live = shot(QStringLiteral("live-clock")), clock) >= 8; }, 20000),
             qPrintable(QString::number(inkedRows(live, clock))));

    const quint16 port = m_run.peer->port();
    const QString key = m_run.peer->privateKeyPath();
    // Killed, not told: the link simply ends.
    QVERIFY(m_run.peer->privateKeyPath().size() > 0);
    auto peerAgain = std::make_unique<QProcess>();
    m_run.peer->stop();
    QImage down;
    QVERIFY2(XvfbSession::waitUntil([&] { return colouredPixels(down = shot(QStringLiteral("down")), indexRow) == 0; }, 20000),
             qPrintable(m_run.dir->path()));
    // Every time: the clock stays --:--:-- while the link is down, after
    // each reconnect that the program tried and lost (its link log says so).
    const auto linksLost = [this] {
        int lost = 0;
        for (QDirIterator it(m_run.dir->path(), {QStringLiteral("netlayer.log*")}, QDir::Files | QDir::Hidden,
                            QDirIterator::Subdirectories);
             it.hasNext();)
            lost += fileBytes(it.next()).count("socket sate changed = 0.");
        return lost;
    };
    for (int i = 0; i < 3; ++i) {
        const int lost = linksLost();
        QVERIFY2(XvfbSession::waitUntil([&] { return linksLost() > lost; }, 20000), qPrintable(m_run.dir->path()));
        const QImage again = shot(QStringLiteral("down%1").arg(i));
        QVERIFY2(inkedRows(again, clock) <= 6, qPrintable(QStringLiteral("%1 rows (%2)").arg(inkedRows(again, clock)).arg(m_run.dir->path())));
        QCOMPARE(colouredPixels(again, indexRow), 0);
    }

    const QString source = QStringLiteral(VORN_SOURCE_DIR);
    peerAgain->setProcessChannelMode(QProcess::MergedChannels);
    peerAgain->start(QStringLiteral("/usr/bin/python3"),
                     {source + QStringLiteral("/tests/peers/quote_server_peer.py"), QStringLiteral("--key"), key,
                      QStringLiteral("--proto-dir"), source + QStringLiteral("/shell/vorndatalayer/proto"),
                      QStringLiteral("--proto-dir"), source + QStringLiteral("/shell/vorndatalayer/improto"),
                      QStringLiteral("--port"), QString::number(port), QStringLiteral("--market"), kSampleMarket,
                      QStringLiteral("--market-time"), StillWindow::marketTime()});
    QVERIFY(peerAgain->waitForStarted(QuotePeerProcess::kStartTimeoutMs));
    QImage back;
    QVERIFY2(XvfbSession::waitUntil([&] { return colouredPixels(back = shot(QStringLiteral("back")), indexRow) > 50; }, 60000),
             qPrintable(m_run.dir->path()));
    QVERIFY2(XvfbSession::waitUntil([&] { return inkedRows(shot(QStringLiteral("back-clock")), clock) >= 8; }, 20000),
             qPrintable(m_run.dir->path()));
    endTestRun(m_run.program.get(), *m_run.dir, kExitTimeoutMs);
    peerAgain->kill();
    peerAgain->waitForFinished(5000);
}

QTEST_MAIN(tst_MainWindowKeys)
#include "tst_mainwindowkeys.moc"
