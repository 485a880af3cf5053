// The main window's buttons in both skins on a real X server: each shows a
// picture (not a flat rectangle), the checked page and the current tab are
// marked, hovering changes the picture, the online button shows the link
// state, and no picture fails to load. The chat window's title bar, the
// buttons beside the open conversation's name and the input's tools show
// pictures too, and the picture viewer's tools stand out from their ground.
#include "chatpanel/chatpaneltitel.h"
#include "imageviewer/imagemainwindow.h"
#include "immessagepage/msgselectpanel.h"
#include "maincompent/maintitlebar.h"
#include "mainnavigatorbar.h"
#include "mainsidebar.h"
#include "vornmainwnd.h"
#include "pixelchecks.h"
#include "settledpicture.h"
#include "vornpagehelper.h"

#include "StyleSheet/stylesheet.h"
#include "threadpool/threadpool.h"
#include "titlebar.h"
#include "vornauthenopt.h"
#include "vorncfg.h"
#include "vornobject.h"
#include "zxstockgroupopt.h"

#include <QAbstractButton>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

constexpr int kToolTimeoutMs = 15000;
constexpr int kWaitMs = 60000;
// How long the screen may take to hold still before it is taken as it stands.
constexpr int kStillMs = 10000;
// Inside a button's frame a flat fill has one colour; a drawn picture, with
// its smoothed edges, has many.
constexpr int kInset = 3;
constexpr int kMinColours = 4;

QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_messages << text;
    if (g_previous)
        g_previous(type, context, text);
}

QByteArray runTool(const QString &program, const QStringList &args, bool *ok = nullptr)
{
    QProcess p;
    p.start(program, args);
    const bool done = p.waitForFinished(kToolTimeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = done;
    return p.readAllStandardOutput();
}

QRect onScreen(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

QString geometry(const QRect &r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// The pixels of one rectangle, for before/after comparisons.
QImage pixels(const QImage &shot, const QRect &r)
{
    return shot.copy(r).convertToFormat(QImage::Format_RGB32);
}

} // namespace

class tst_SkinPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void buttonsShowPictures_data();
    void buttonsShowPictures();
    void chatButtonsShowPictures_data();
    void chatButtonsShowPictures();
    void viewerToolsStandOut_data();
    void viewerToolsStandOut();

private:
    QImage screenshot(const QString &name);

    // The screen pictures taken, outside the build tree; kept after a
    // failure for a look.
    QTemporaryDir m_pictures;
};

void tst_SkinPictures::initTestCase()
{
    for (const char *tool : {"import", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is needed (scripts/install-deps.sh)").arg(QLatin1String(tool))));
    }
    QVERIFY(m_pictures.isValid());
    VornObject::init();
    g_previous = qInstallMessageHandler(captureMessage);
}

void tst_SkinPictures::cleanupTestCase()
{
    qInstallMessageHandler(g_previous);
    ThreadPool::GetInstance()->UnInit();
}

void tst_SkinPictures::init()
{
    VornAuthenOpt::instance()->resetForTest();
    ZXStockGroupOpt::instance()->resetForTest();
}

void tst_SkinPictures::cleanup()
{
    if (QTest::currentTestFailed() && m_pictures.autoRemove()) {
        m_pictures.setAutoRemove(false);
        qWarning("the pictures are kept in %s", qPrintable(m_pictures.path()));
    }
}

QImage tst_SkinPictures::screenshot(const QString &name)
{
    // Every pending paint has reached the X server once two pictures in a
    // row agree (bounded: whatever moves on its own is taken as it stands).
    const QString path = m_pictures.filePath(QStringLiteral("tst_skinpictures-%1.png").arg(name));
    return SettledPicture::take(QStringLiteral("root"), path, kStillMs, 50);
}

void tst_SkinPictures::buttonsShowPictures_data()
{
    QTest::addColumn<int>("skin");
    QTest::newRow("black") << int(CStyleSheet::Black);
    QTest::newRow("white") << int(CStyleSheet::White);
}

void tst_SkinPictures::buttonsShowPictures()
{
    QFETCH(int, skin);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    g_messages.clear();
    CStyleSheet::GetInstance()->SetStyle(CStyleSheet::EStyleSheet(skin));

    VornMainWnd wnd;
    wnd.resize(1280, 800);
    wnd.move(0, 0);
    wnd.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wnd));

    auto *sideBar = wnd.findChild<MainSideBar *>();
    auto *navigator = wnd.findChild<MainNavigatorBar *>();
    QVERIFY(sideBar && navigator && wnd.titleBar());

    const QStringList sideNames = {QStringLiteral("logo"),     QStringLiteral("home"),         QStringLiteral("selfstock"),
                                   QStringLiteral("hsstock"),  QStringLiteral("Quotes"),       QStringLiteral("hsbk"),
                                   QStringLiteral("hszx"),     QStringLiteral("Data"),         QStringLiteral("strategy"),
                                   QStringLiteral("publicNumber"), QStringLiteral("LiveBroadcast")};
    const QStringList titleNames = {QStringLiteral("backtrack"), QStringLiteral("dingpanbutton"), QStringLiteral("mini"),
                                    QStringLiteral("minBtn"),    QStringLiteral("expandBtn"),     QStringLiteral("closeBtn")};
    const QStringList statusNames = {QStringLiteral("more"), QStringLiteral("online")};
    QList<QPair<QString, QWidget *>> buttons;
    for (const QString &n : sideNames)
        buttons.append({n, sideBar->findChild<QAbstractButton *>(n)});
    for (const QString &n : titleNames)
        buttons.append({n, wnd.titleBar()->findChild<QAbstractButton *>(n)});
    for (const QString &n : statusNames)
        buttons.append({n, wnd.findChild<QAbstractButton *>(n)});

    // Home is the page shown at start: its button is the checked one. The
    // window switches to it a moment after it is shown and then announces the
    // page; only after that may the test announce pages of its own, or the
    // late announcement checks home again.
    auto *home = sideBar->findChild<QAbstractButton *>(QStringLiteral("home"));
    auto *pages = wnd.findChild<VornPageHelper *>();
    QVERIFY(home && pages);
    QTRY_COMPARE_WITH_TIMEOUT(pages->currentPageId(), 0, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(home->isChecked(), kWaitMs);
    // The screenshot shows the checked look only once it is painted.
    wnd.repaint();
    QCoreApplication::processEvents();

    const QImage shot = screenshot(name);
    QVERIFY(!shot.isNull());
    for (const auto &b : buttons) {
        QVERIFY2(b.second, qPrintable(b.first));
        QVERIFY2(b.second->isVisible(), qPrintable(b.first));
        const QRect inner = onScreen(b.second).adjusted(kInset, kInset, -kInset, -kInset);
        QVERIFY2(inner.isValid(), qPrintable(b.first));
        const int n = PixelChecks::colourCount(shot, inner);
        QVERIFY2(n >= kMinColours, qPrintable(QStringLiteral("%1: %2 colours in %3").arg(b.first).arg(n).arg(geometry(inner))));
    }

    // The checked page button looks different from the same button unchecked.
    auto *quotes = sideBar->findChild<QAbstractButton *>(QStringLiteral("Quotes"));
    const QImage homeChecked = pixels(shot, onScreen(home));
    const QImage quotesPlain = pixels(shot, onScreen(quotes));
    sideBar->onMessage(QStringLiteral("broadcast"),
                       {{QStringLiteral("vorn_cmd"), QStringLiteral("page_changed")}, {QStringLiteral("page_id"), QStringLiteral("2")}});
    QTRY_VERIFY_WITH_TIMEOUT(quotes->isChecked() && !home->isChecked(), kWaitMs);

    // So does the navigator's current tab.
    QAbstractButton *tab = nullptr;
    for (QAbstractButton *b : navigator->findChildren<QAbstractButton *>()) {
        if (b->text() == QStringLiteral("沪深综合"))
            tab = b;
    }
    QVERIFY(tab);
    const QImage tabPlain = pixels(shot, onScreen(tab));
    navigator->onMessage(QStringLiteral("broadcast"), {{QStringLiteral("vorn_cmd"), QStringLiteral("page_changed")},
                                                       {QStringLiteral("page_id"), QStringLiteral("2")},
                                                       {QStringLiteral("vorn_child_cmd"), QStringLiteral("0")}});
    QTRY_VERIFY_WITH_TIMEOUT(tab->isChecked(), kWaitMs);

    QVERIFY(!homeChecked.isNull());
    // The X server shows the new state once the window has repainted.
    QImage checkedShot;
    QTRY_VERIFY2_WITH_TIMEOUT(!(checkedShot = screenshot(name + QStringLiteral("-checked"))).isNull()
                                  && pixels(checkedShot, onScreen(home)) != homeChecked
                                  && pixels(checkedShot, onScreen(quotes)) != quotesPlain
                                  && pixels(checkedShot, onScreen(tab)) != tabPlain,
                              "the checked page button or tab is not marked", kWaitMs);
    QVERIFY2(pixels(checkedShot, onScreen(tab)) != tabPlain, "the current tab is not marked");

    // The pointer over a button brings its hover picture.
    auto *data = sideBar->findChild<QAbstractButton *>(QStringLiteral("Data"));
    const QImage dataPlain = pixels(checkedShot, onScreen(data));
    const QPoint centre = onScreen(data).center();
    bool moved = false;
    runTool(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y())}, &moved);
    QVERIFY(moved);
    QTRY_VERIFY_WITH_TIMEOUT(data->underMouse(), kWaitMs);
    QImage hoverShot;
    QTRY_VERIFY2_WITH_TIMEOUT(!(hoverShot = screenshot(name + QStringLiteral("-hover"))).isNull()
                                  && pixels(hoverShot, onScreen(data)) != dataPlain,
                              "hovering shows no other picture", kWaitMs);
    runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1279"), QStringLiteral("1023")});

    // The quote link's state shows on the online button: not ready at
    // start, then connected, then lost; connected has its own picture.
    auto *online = wnd.findChild<QAbstractButton *>(QStringLiteral("online"));
    QList<QImage> looks = {pixels(shot, onScreen(online))};
    for (const bool connected : {true, false}) {
        online->setProperty("connected", connected);
        online->style()->unpolish(online);
        online->style()->polish(online);
        online->repaint();
        QCoreApplication::processEvents();
        const QImage linkShot = screenshot(name + (connected ? QStringLiteral("-online") : QStringLiteral("-offline")));
        QVERIFY(!linkShot.isNull());
        looks.append(pixels(linkShot, onScreen(online)));
    }
    QVERIFY2(looks.at(0) != looks.at(1) && looks.at(1) != looks.at(2),
             "the online button does not show the link state");

    wnd.close();
    QCoreApplication::processEvents();
    const QStringList failed = g_messages.filter(QRegularExpression(
        QStringLiteral("could not (create|load)|null pixmap|cannot open"), QRegularExpression::CaseInsensitiveOption));
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
}

void tst_SkinPictures::chatButtonsShowPictures_data()
{
    buttonsShowPictures_data();
}

void tst_SkinPictures::chatButtonsShowPictures()
{
    QFETCH(int, skin);
    const QString name = QStringLiteral("chat-") + QString::fromLatin1(QTest::currentDataTag());
    g_messages.clear();
    CStyleSheet::GetInstance()->SetStyle(CStyleSheet::EStyleSheet(skin));
    // The customer's side has every input tool.
    const int edition = Vorncfg::getInstance()->getClientVersionType();
    Vorncfg::getInstance()->setClientVersionType(1);

    // The chat window's parts, stacked as it stacks them.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *title = new TitleBar(&window);
    title->createTitleBar(&window);
    title->setFixedHeight(30);
    auto *peer = new Imx::ChatPanelTitel(&window, QString());
    peer->setFixedHeight(40);
    auto *tools = new Imx::MsgSelectPanel(&window, QString(), true);
    tools->setFixedHeight(30);
    for (QWidget *part : {static_cast<QWidget *>(title), static_cast<QWidget *>(peer), static_cast<QWidget *>(tools)})
        layout->addWidget(part);
    Vorncfg::getInstance()->setClientVersionType(edition);
    peer->findChild<QAbstractButton *>(QStringLiteral("editbtn"))->show();
    window.setFixedSize(800, 120);
    window.move(0, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QImage shot = screenshot(name);
    QVERIFY(!shot.isNull());
    for (const char *button : {"minBtn", "expandBtn", "closeBtn", "recordBt", "imgBt", "editbtn", "expression",
                               "imgseled", "record", "cnxw"}) {
        auto *b = window.findChild<QAbstractButton *>(QLatin1String(button));
        QVERIFY2(b && b->isVisible(), button);
        // The smallest of them leave little inside the frame.
        const int inset = qMin(kInset, qMin(b->width(), b->height()) / 5);
        const QRect inner = onScreen(b).adjusted(inset, inset, -inset, -inset);
        const int n = PixelChecks::colourCount(shot, inner);
        QVERIFY2(n >= kMinColours, qPrintable(QStringLiteral("%1: %2 colours in %3").arg(QLatin1String(button)).arg(n).arg(geometry(inner))));
    }

    window.close();
    QCoreApplication::processEvents();
    const QStringList failed = g_messages.filter(QRegularExpression(
        QStringLiteral("could not (create|load)|null pixmap|cannot open"), QRegularExpression::CaseInsensitiveOption));
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(QLatin1Char('\n'))));
}

void tst_SkinPictures::viewerToolsStandOut_data()
{
    buttonsShowPictures_data();
}

// Each of the four tools (turn left, turn right, enlarge, reduce) is drawn
// in ink far from the tool bar's ground, as an eye needs to find it.
void tst_SkinPictures::viewerToolsStandOut()
{
    QFETCH(int, skin);
    CStyleSheet::GetInstance()->SetStyle(CStyleSheet::EStyleSheet(skin));
    ImageMainWindow viewer(nullptr);
    viewer.resize(640, 480);
    viewer.move(0, 0);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    const QImage shot = screenshot(QStringLiteral("viewer-") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(!shot.isNull());
    auto *bar = viewer.findChild<QToolBar *>();
    QVERIFY(bar);
    const QList<QAction *> tools = bar->actions();
    QCOMPARE(tools.size(), 4);
    for (QAction *tool : tools) {
        QWidget *button = bar->widgetForAction(tool);
        QVERIFY(button && button->isVisible());
        const QRect area = onScreen(button);
        const QColor ground = PixelChecks::mostCommon(shot, area);
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                ink += qAbs(QColor(shot.pixel(x, y)).lightness() - ground.lightness()) > 80 ? 1 : 0;
        }
        // A glyph of a 24 px icon covers far more than this.
        QVERIFY2(ink >= 40, qPrintable(QStringLiteral("%1: %2 pixels stand out from the ground %3 in %4")
                                           .arg(tool->text())
                                           .arg(ink)
                                           .arg(ground.name(), geometry(area))));
    }
}

QTEST_MAIN(tst_SkinPictures)

#include "tst_skinpictures.moc"
