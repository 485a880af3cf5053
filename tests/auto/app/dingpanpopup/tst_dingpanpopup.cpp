/*
 * Runs one warning from the manager through to the dialog on screen, on an X server of the test's
 * own with a fixed size. main starts that server before the application exists and hands it to the
 * test through g_x; the test then installs a counting sound player, fires a record and takes the
 * dialog from the helper. It checks that one sound played, and the dialog's size and position.
 */
#include "dingpanhelper.h"

#include "alertsoundplayer.h"
#include "dingpanmanager.h"
#include "xvfbsession.h"

#include <QApplication>
#include <QScreen>
#include <QtTest>

#include <memory>

namespace {
// Stays null when a tool is missing or the server did not start; the test then skips instead of
// failing.
XvfbSession *g_x = nullptr;
}

class tst_DingPanPopup : public QObject
{
    Q_OBJECT

private slots:
    void popupSitsAtTheWorkAreaCorner();
};

void tst_DingPanPopup::popupSitsAtTheWorkAreaCorner()
{
    if (!g_x)
        QSKIP("no private X server");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    int plays = 0;
    AlertSoundPlayer::setPlayer([&plays](const QString &) { ++plays; });
    QWidget parent;
    auto *helper = new DingPanHelper(&parent);
    DingPanManager *manager = DingPanManager::instance();
    manager->setWarnInfo(QStringLiteral("SH600000"), 3);
    VornData::WarnDoneInfo record;
    record.id = 42;
    record.stockCode = QStringLiteral("SH600000");
    manager->fireWarnDone(record);
    DingPanMessageDialog *pop = helper->messageDialog();
    QVERIFY(pop);
    QVERIFY(QTest::qWaitForWindowExposed(pop));
    QCOMPARE(plays, 1);
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1920, 1080));
    QCOMPARE(pop->size(), QSize(360, 200));
    // The expected corner follows from the size checked above: 1920 - 360 - 1 = 1559 and 1080 -
    // 200 - 1 = 879. The check is repeated for up to 3 seconds, so the dialog may still be moving
    // there.
    QTRY_COMPARE_WITH_TIMEOUT(pop->geometry().topLeft(), QPoint(1559, 879), 3000);
    AlertSoundPlayer::setPlayer(nullptr);
}

int main(int argc, char **argv)
{
    // The server must be up before the application picks its platform.
    std::unique_ptr<XvfbSession> x;
    if (XvfbSession::missingTools().isEmpty()) {
        x = std::make_unique<XvfbSession>();
        if (x->start(QSize(1920, 1080), false)) {
            qputenv("DISPLAY", x->display().toLocal8Bit());
            qputenv("QT_QPA_PLATFORM", "xcb");
            g_x = x.get();
        } else {
            x.reset();
        }
    }
    // Declared after x, so it is destroyed first and the server outlives the application's
    // connection to it.
    QApplication app(argc, argv);
    tst_DingPanPopup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dingpanpopup.moc"
