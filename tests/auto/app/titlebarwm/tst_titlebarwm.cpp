// The title bar's maximise button under a real window manager: whoever
// maximises the window (the bar itself, the manager on a user's shortcut),
// the button names the state the window is in.
#include "maincompent/maintitlebar.h"

#include "StyleSheet/stylesheet.h"
#include "vornauthenopt.h"
#include "vornobject.h"

#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {
constexpr int kWaitMs = 10000;
const QString kExpand = QStringLiteral("expandBtn");
const QString kNarrow = QStringLiteral("narrowBtn");
} // namespace

class tst_TitleBarWm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void maximiseButtonFollowsTheWindow();

private:
    bool wmctrl(const QStringList &args);

    QProcess m_wm;
};

void tst_TitleBarWm::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("wmctrl")).isEmpty())
        QFAIL("openbox and wmctrl are needed (scripts/install-deps.sh)");
    VornObject::init();
    VornAuthenOpt::instance()->resetForTest();
    m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY(m_wm.waitForStarted(5000));
    // The manager serves windows once it keeps a client list: naming itself
    // (wmctrl -m) comes earlier, and a window mapped in between is lost.
    QTRY_VERIFY_WITH_TIMEOUT(wmctrl({QStringLiteral("-l")}), kWaitMs);
}

void tst_TitleBarWm::cleanupTestCase()
{
    m_wm.terminate();
    if (!m_wm.waitForFinished(3000))
        m_wm.kill();
}

bool tst_TitleBarWm::wmctrl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("wmctrl"), args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void tst_TitleBarWm::maximiseButtonFollowsTheWindow()
{
    auto window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::Window);
    auto *column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new MainTitleBar(window.get(), QStringLiteral("maintitlebar"));
    bar->createTitleBar(window.get());
    bar->setFixedHeight(40);
    column->addWidget(bar);
    column->addStretch();
    window->installEventFilter(bar);
    window->resize(900, 600);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get(), kWaitMs));
    QPushButton *max = bar->windowControlBox()->maxButton();
    QVERIFY(max);
    QCOMPARE(max->objectName(), kExpand);
    const QString id = QStringLiteral("0x%1").arg(window->winId(), 0, 16);

    // The window manager maximises and restores on its own.
    QVERIFY(wmctrl({QStringLiteral("-i"), QStringLiteral("-r"), id, QStringLiteral("-b"),
                    QStringLiteral("add,maximized_vert,maximized_horz")}));
    QTRY_VERIFY_WITH_TIMEOUT(window->isMaximized(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(max->objectName(), kNarrow, kWaitMs);
    QVERIFY(wmctrl({QStringLiteral("-i"), QStringLiteral("-r"), id, QStringLiteral("-b"),
                    QStringLiteral("remove,maximized_vert,maximized_horz")}));
    QTRY_VERIFY_WITH_TIMEOUT(!window->isMaximized(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(max->objectName(), kExpand, kWaitMs);

    // A double click on the strip toggles both ways.
    const QPoint strip(bar->width() / 2, bar->height() / 2);
    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, strip);
    QTRY_VERIFY_WITH_TIMEOUT(window->isMaximized(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(max->objectName(), kNarrow, kWaitMs);
    QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, bar->height() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(!window->isMaximized(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(max->objectName(), kExpand, kWaitMs);
}

QTEST_MAIN(tst_TitleBarWm)
#include "tst_titlebarwm.moc"
