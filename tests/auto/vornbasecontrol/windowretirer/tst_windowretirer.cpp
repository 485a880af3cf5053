// A window taken away while a dialog of its own runs its modal loop (a
// session that ends while the chat's file dialog or one of its boxes is
// up): the dialogs end as if cancelled, the window goes out of sight at
// once, and it is deleted only after every one of those loops has returned
// to the code that started it.
#include "custommsgbox.h"
#include "windowretirer.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

namespace {

constexpr int kTimeoutMs = 15000;

// A window whose code runs a modal loop in a child's dialog and then goes
// on using itself, as the chat's buttons do.
class OwnerWindow : public QWidget
{
public:
    QWidget *panel = nullptr;
    int result = -2;
    bool aliveAfterLoop = false;
    bool returned = false;

    OwnerWindow()
    {
        setWindowTitle(QStringLiteral("owner"));
        panel = new QWidget(this);
    }

    void runLoop(const std::function<int(QWidget *)> &loop)
    {
        QPointer<QWidget> self(this);
        result = loop(panel);
        // The code after the loop still reaches its window.
        aliveAfterLoop = self && self->isWindow() && panel->parentWidget() == this;
        returned = true;
    }
};

} // namespace

class tst_WindowRetirer : public QObject
{
    Q_OBJECT

public:
    enum Loop { FileDialog, MessageBox, CustomBox, BoxOfAnOwnWindow };
    Q_ENUM(Loop)

private slots:
    void retiredDuringItsOwnLoop_data();
    void retiredDuringItsOwnLoop();
    void retiredWithoutLoopGoesAtOnce();
    void boxOpenedAfterRetiringEnds();
};

void tst_WindowRetirer::retiredDuringItsOwnLoop_data()
{
    QTest::addColumn<Loop>("loop");
    QTest::addColumn<int>("rejected");
    QTest::newRow("file dialog") << FileDialog << 0;
    // No button was pressed.
    QTest::newRow("message box") << MessageBox << int(QMessageBox::NoButton);
    QTest::newRow("custom box") << CustomBox << int(QDialog::Rejected);
    QTest::newRow("box of an own window") << BoxOfAnOwnWindow << int(QDialog::Rejected);
}

void tst_WindowRetirer::retiredDuringItsOwnLoop()
{
    QFETCH(Loop, loop);
    QFETCH(int, rejected);
    auto *window = new OwnerWindow;
    WindowRetirer::track(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QPointer<OwnerWindow> guard(window);
    QPointer<QWidget> dialogSeen;
    const int pendingBefore = WindowRetirer::pendingCount();
    // The session ends from the dialog's own loop, as a kick-out arriving
    // from the server does.
    bool retiredInLoop = false;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != nullptr, kTimeoutMs);
        dialogSeen = QApplication::activeModalWidget();
        WindowRetirer::retire(window);
        retiredInLoop = true;
        // Still there: its dialog's loop has not returned yet.
        QVERIFY(guard);
        QVERIFY(!guard->isVisible());
        QVERIFY(!dialogSeen->isVisible());
        QCOMPARE(WindowRetirer::pendingCount(), pendingBefore + 1);
    });
    window->runLoop([loop](QWidget *panel) -> int {
        switch (loop) {
        case FileDialog: {
            QFileDialog dialog(panel, QStringLiteral("请选择图片文件"));
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            return dialog.exec();
        }
        case MessageBox:
            return QMessageBox::information(panel, QStringLiteral("系统提示"), QStringLiteral("text"), QMessageBox::Ok);
        case CustomBox: {
            CustomMsgBox box(panel, QStringLiteral("系统提示"), QStringLiteral("text"),
                             QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
            return box.exec();
        }
        case BoxOfAnOwnWindow: {
            // A window of the window (the picture viewer) with a box of its own.
            auto *viewer = new QWidget(panel->window(), Qt::Window);
            viewer->setWindowTitle(QStringLiteral("viewer"));
            viewer->show();
            CustomMsgBox box(viewer, QStringLiteral("系统提示"), QStringLiteral("text"),
                             QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
            const int r = box.exec();
            return viewer->isVisible() ? -3 : r;
        }
        }
        return -4;
    });
    QVERIFY(retiredInLoop);
    QVERIFY(window->returned);
    QVERIFY(window->aliveAfterLoop);
    QCOMPARE(window->result, rejected);
    // Once the loop has unwound, the window goes.
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), kTimeoutMs);
    QCOMPARE(WindowRetirer::pendingCount(), pendingBefore);
}

void tst_WindowRetirer::retiredWithoutLoopGoesAtOnce()
{
    auto *window = new OwnerWindow;
    WindowRetirer::track(window);
    window->show();
    QPointer<OwnerWindow> guard(window);
    WindowRetirer::retire(window);
    QVERIFY(!window->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), kTimeoutMs);
}

// The caller of a rejected dialog reports the cancel in a box of its own: that
// box ends as well, instead of keeping the retired window waiting for an
// answer.
void tst_WindowRetirer::boxOpenedAfterRetiringEnds()
{
    auto *window = new OwnerWindow;
    WindowRetirer::track(window);
    window->show();
    QPointer<OwnerWindow> guard(window);
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != nullptr, kTimeoutMs);
        WindowRetirer::retire(window);
    });
    int second = -2;
    window->runLoop([&second](QWidget *panel) {
        CustomMsgBox first(panel, QStringLiteral("系统提示"), QStringLiteral("first"), QMessageBox::Ok, QMessageBox::Ok);
        const int r = first.exec();
        CustomMsgBox failed(panel, QStringLiteral("系统提示"), QStringLiteral("failed"), QMessageBox::Ok, QMessageBox::Ok);
        second = failed.exec();
        return r;
    });
    QCOMPARE(window->result, int(QDialog::Rejected));
    QCOMPARE(second, int(QDialog::Rejected));
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), kTimeoutMs);
}

QTEST_MAIN(tst_WindowRetirer)
#include "tst_windowretirer.moc"
