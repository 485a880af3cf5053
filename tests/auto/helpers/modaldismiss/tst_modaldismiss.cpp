/*
 * Tests the helpers that let other tests run code which opens modal windows or web addresses with
 * nobody there to answer. A ModalAutoDismiss ends such windows for as long as it exists and
 * records each in seen(); a UrlCapture records the addresses passed to QDesktopServices. Each test
 * makes its helper before the call that would block or open something, as the effect ends with the
 * object.
 */
#include "custommsgbox.h"
#include "modaldismiss.h"
#include "urlcapture.h"

#include <QFileDialog>
#include <QtTest>

class tst_ModalDismiss : public QObject
{
    Q_OBJECT

private slots:
    void baseDialogsGetTheFixedResult_data();
    void baseDialogsGetTheFixedResult();
    void messageBoxPressesTheChosenButton_data();
    void messageBoxPressesTheChosenButton();
    void menuAndFileDialogEnd();
    void hookIsRemovedAfterwards();
    void urlsAreCaptured();
};

void tst_ModalDismiss::baseDialogsGetTheFixedResult_data()
{
    QTest::addColumn<int>("result");
    QTest::newRow("ok") << int(QMessageBox::Ok);
    QTest::newRow("refused") << 0;
}

void tst_ModalDismiss::baseDialogsGetTheFixedResult()
{
    QFETCH(int, result);
    ModalAutoDismiss dismiss(result);
    CustomMsgBox box(nullptr, QStringLiteral("系统提示"), QStringLiteral("text"));
    // Without the helper this call would block; with it exec returns the constructor's number, 0
    // included.
    QCOMPARE(box.exec(), result);
    QCOMPARE(dismiss.seen().size(), 1);
    QVERIFY(dismiss.seen().first().startsWith(QLatin1String("CustomMsgBox")));
}

void tst_ModalDismiss::messageBoxPressesTheChosenButton_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("expected");
    QTest::newRow("yes") << int(QMessageBox::Yes) << int(QMessageBox::Yes);
    QTest::newRow("no") << int(QMessageBox::No) << int(QMessageBox::No);
    // With no button chosen the box is ended as by the Escape key, which for Yes and No means No,
    // even though Yes is the default button.
    QTest::newRow("none: escape") << int(QMessageBox::NoButton) << int(QMessageBox::No);
}

void tst_ModalDismiss::messageBoxPressesTheChosenButton()
{
    QFETCH(int, button);
    QFETCH(int, expected);
    ModalAutoDismiss dismiss(0, QMessageBox::StandardButton(button));
    const int answer = QMessageBox::question(nullptr, QStringLiteral("提示"), QStringLiteral("continue?"),
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    QCOMPARE(answer, expected);
    QCOMPARE(dismiss.seen(), QStringList{QStringLiteral("QMessageBox: 提示")});
}

void tst_ModalDismiss::menuAndFileDialogEnd()
{
    ModalAutoDismiss dismiss;
    QMenu menu;
    menu.addAction(QStringLiteral("one"));
    QCOMPARE(menu.exec(QPoint(10, 10)), nullptr);
    // Qt's own dialog is asked for, as the platform's native one is not a widget the helper could
    // find.
    const QString file = QFileDialog::getOpenFileName(nullptr, QStringLiteral("open"), QString(), QString(), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    QVERIFY(file.isEmpty());
    QCOMPARE(dismiss.seen().size(), 2);
    QVERIFY(dismiss.seen().at(0).startsWith(QLatin1String("QMenu")));
    QCOMPARE(dismiss.seen().at(1), QStringLiteral("QFileDialog: open"));
}

void tst_ModalDismiss::hookIsRemovedAfterwards()
{
    {
        ModalAutoDismiss dismiss(1);
    }
    // Without the hook the real loop runs; a zero timer ends it.
    BaseDialog dialog;
    // The timer fires once the loop in exec runs. 7 differs from the 1 given to the helper, so a
    // hook left behind would show.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(7); });
    QCOMPARE(dialog.exec(), 7);
}

void tst_ModalDismiss::urlsAreCaptured()
{
    UrlCapture capture;
    QVERIFY(QDesktopServices::openUrl(QUrl(QStringLiteral("https://example.invalid/page?token=x"))));
    QVERIFY(QDesktopServices::openUrl(QUrl(QStringLiteral("http://127.0.0.1/a"))));
    QCOMPARE(capture.urls(), QList<QUrl>({QUrl(QStringLiteral("https://example.invalid/page?token=x")),
                                          QUrl(QStringLiteral("http://127.0.0.1/a"))}));
}

QTEST_MAIN(tst_ModalDismiss)
#include "tst_modaldismiss.moc"
