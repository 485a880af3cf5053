// The stand-in windows the program shows: each has a title, says in one line
// what it would do here, and closes with Escape and with its own button,
// which Return presses as Space does when it has the keys; the MINI window
// brings the main window back.
#include "componentdialogs.h"
#include "livescreenshot.h"
#include "outsidecalllog.h"
#include "smallcontrols.h"
#include "vornapplication.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <functional>

namespace {

using Factory = std::function<QDialog *()>;

// Finds the explaining label by its object name and returns null when the window has none, so
// callers check the result before they read the text.
QLabel *textLine(QWidget *window)
{
    return window->findChild<QLabel *>(QStringLiteral("standInText"));
}

} // namespace

// A test data column needs its type known to Qt's meta-type system. The macro specialises a Qt
// template and so has to stand outside any namespace.
Q_DECLARE_METATYPE(Factory)

class tst_StandInWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void boxes_data();
    void boxes();
    void drawingToolsStrip();
    void miniWindow_data();
    void miniWindow();
};

void tst_StandInWindows::initTestCase()
{
    // main() below builds the application through the program's own code, so this confirms that a
    // full QApplication came out of it, as widgets need.
    QVERIFY(qobject_cast<QApplication *>(QCoreApplication::instance()));
}

void tst_StandInWindows::boxes_data()
{
    // The column holds factories, not windows, so each dialog is made inside its own test run and
    // not while the table is being built.
    QTest::addColumn<Factory>("make");
    QTest::addColumn<QString>("title");
    // The lambda is wrapped in Factory explicitly, because the type streamed in must be exactly
    // the column's type.
    QTest::newRow("watch-list import") << Factory([] { return new SelfStockImportDialog; }) << "导入自选股";
    QTest::newRow("feedback") << Factory([] { return new FeedbackDialog; }) << "意见反馈";
    QTest::newRow("payment") << Factory([] { return new OnlinePaymentDialog; }) << "在线支付";
    QTest::newRow("short-term motion") << Factory([] { return new ShortTermChangeDialog; }) << "短线异动";
    QTest::newRow("product manual") << Factory([] { return new ProductManualDialog; }) << "产品说明书";
    QTest::newRow("watch-list group") << Factory([] { return new SelectGroupDialog; }) << "选择分组";
}

void tst_StandInWindows::boxes()
{
    QFETCH(Factory, make);
    QFETCH(QString, title);
    // The dialog has no parent, so the scoped pointer owns it and deletes it even when a failed
    // check returns early. The dialog must therefore not delete itself on closing, and it is shown
    // a second time below.
    QScopedPointer<QDialog> box(make());
    QCOMPARE(box->windowTitle(), title);
    QLabel *line = textLine(box.data());
    QVERIFY(line);
    QVERIFY(line->text().startsWith(QStringLiteral("这里会")));
    QVERIFY(!line->text().contains(QLatin1Char('\n')));
    // Plain text keeps the label from reading its line as markup.
    QCOMPARE(line->textFormat(), Qt::PlainText);

    // Escape closes it as giving up.
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.data()));
    QTest::keyClick(box.data(), Qt::Key_Escape);
    // No wait is needed: keyClick delivers the key before it returns, so the dialog has to be
    // hidden by now.
    QVERIFY(!box->isVisible());
    QCOMPARE(box->result(), int(QDialog::Rejected));

    // So does its close button.
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.data()));
    auto *close = box->findChild<QPushButton *>(QStringLiteral("standInClose"));
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!box->isVisible());
    QCOMPARE(box->result(), int(QDialog::Rejected));
}

void tst_StandInWindows::drawingToolsStrip()
{
    // The log is shared by the whole process, so it is emptied before the calls that are compared
    // at the end.
    OutsideCallLog::clear();
    LiveScreenShot strip(nullptr);
    QCOMPARE(strip.windowTitle(), QStringLiteral("画线工具"));
    QVERIFY(!(strip.windowFlags() & Qt::FramelessWindowHint));
    QVERIFY(textLine(&strip) && textLine(&strip)->text().startsWith(QStringLiteral("这里会")));

    // The strip is shown through showToolBar() and not show(), since it is this call that leaves
    // an entry in the log.
    strip.showToolBar();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    QTest::keyClick(&strip, Qt::Key_Escape);
    QVERIFY(!strip.isVisible());
    strip.showToolBar();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    // The button belongs to the strip, which is hidden and not destroyed between rounds, so this
    // pointer also serves the Return round below.
    auto *close = strip.findChild<QPushButton *>(QStringLiteral("standInClose"));
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!strip.isVisible());
    // Return on the button, as Space would.
    strip.showToolBar();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    QTest::keyClick(close, Qt::Key_Return);
    QVERIFY(!strip.isVisible());
    // Three rounds, each one show and one hide. Escape, the click and Return must all close the
    // strip through hideToolBar, and each exactly once.
    QCOMPARE(OutsideCallLog::entries(),
             (QStringList{"LiveScreenShot::showToolBar", "LiveScreenShot::hideToolBar", "LiveScreenShot::showToolBar",
                          "LiveScreenShot::hideToolBar", "LiveScreenShot::showToolBar", "LiveScreenShot::hideToolBar"}));
}

void tst_StandInWindows::miniWindow_data()
{
    // In the last three rows the word before the dash picks the key and the word after it the
    // button: "enter-restore" sends keypad Enter to the restore button. restoresMain says whether
    // maxiMize is expected.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("restoresMain");
    QTest::newRow("restore button") << "restore" << true;
    QTest::newRow("window manager's maximise") << "maximise" << true;
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("close button") << "close" << false;
    QTest::newRow("Return on the restore button") << "return-restore" << true;
    QTest::newRow("Return on the close button") << "return-close" << false;
    QTest::newRow("keypad Enter on the restore button") << "enter-restore" << true;
}

void tst_StandInWindows::miniWindow()
{
    QFETCH(QString, how);
    QFETCH(bool, restoresMain);
    OutsideCallLog::clear();
    MiniMornitorWnd mini(nullptr, QString());
    // Attached before the window is first shown, so the count at the end covers everything the
    // window emits while it is used.
    QSignalSpy restore(&mini, &MiniMornitorWnd::maxiMize);
    QCOMPARE(mini.windowTitle(), QStringLiteral("MINI盯盘"));
    QVERIFY(textLine(&mini) && textLine(&mini)->text().startsWith(QStringLiteral("这里会")));
    // Room for its line and buttons, unlike a bare caption.
    QVERIFY(mini.minimumWidth() >= 300 && mini.minimumHeight() >= 120);

    mini.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&mini));
    QVERIFY(mini.width() >= 300 && mini.height() >= 120);
    auto *restoreButton = mini.findChild<QPushButton *>(QStringLiteral("maxiMize"));
    QVERIFY(restoreButton);
    if (how == QLatin1String("restore")) {
        QTest::mouseClick(restoreButton, Qt::LeftButton);
    } else if (how == QLatin1String("maximise")) {
        // Maximising stands for a request to bring the main window back. The window must not keep
        // the maximised state, and it has to drop it before the next line runs.
        mini.setWindowState(Qt::WindowMaximized);
        QVERIFY(!(mini.windowState() & Qt::WindowMaximized));
    } else if (how == QLatin1String("escape")) {
        // From the focused button the key travels up to the window.
        QTest::keyClick(restoreButton, Qt::Key_Escape);
    } else if (how == QLatin1String("close")) {
        QTest::mouseClick(mini.findChild<QPushButton *>(QStringLiteral("standInClose")), Qt::LeftButton);
    } else {
        // The key as a keyboard sends it to the button that has the keys.
        QPushButton *button = how.endsWith(QLatin1String("restore"))
            ? restoreButton
            : mini.findChild<QPushButton *>(QStringLiteral("standInClose"));
        // A button has the keyboard focus only while its window is active, so activation is
        // awaited before the focus is set and checked.
        mini.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&mini));
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        if (how.startsWith(QLatin1String("enter")))
            QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        else
            QTest::keyClick(button, Qt::Key_Return);
    }
    // Exactly one signal for a restore and none for a plain close. A second one would ask for the
    // main window twice.
    QCOMPARE(restore.count(), restoresMain ? 1 : 0);
    // Polled, since the window need not be hidden by the time the click or key returns.
    QTRY_VERIFY(!mini.isVisible());
    // However the window was closed, the log holds this one entry and nothing else.
    QCOMPARE(OutsideCallLog::entries(), QStringList{"MiniMornitorWnd::afterDeactive"});
}

// The application object as the program makes it, with the rules it sets
// for every window of its own.
int main(int argc, char **argv)
{
    // Takes the place of QTEST_MAIN, which would build a plain QApplication without the program's
    // own set-up. Declared before the test object, it also outlives it.
    QScopedPointer<QApplication> app(VornApplication::makeApplication(argc, argv));
    // Fixes the logical resolution at 96 dpi, so font and layout sizes do not follow the screen
    // the test happens to run on.
    app->setAttribute(Qt::AA_Use96Dpi, true);
    tst_StandInWindows test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_standinwindows.moc"
