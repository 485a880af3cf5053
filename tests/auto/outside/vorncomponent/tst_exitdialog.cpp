// The exit confirmation: its title and question, and the one answer it gives
// for each way the user can end it.
#include "componentdialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class tst_ExitDialog : public QObject
{
    Q_OBJECT

private slots:
    void saysWhatItIs();
    void answer_data();
    void answer();
};

void tst_ExitDialog::saysWhatItIs()
{
    ExitDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("退出"));
    // The label and buttons are looked up by object name, so those names must stay as they are
    // even if the texts change.
    auto *question = dialog.findChild<QLabel *>(QStringLiteral("exitQuestion"));
    QVERIFY(question);
    QCOMPARE(question->text(), QStringLiteral("确定要退出青禾理财PC客户端吗？"));
    auto *confirm = dialog.findChild<QPushButton *>(QStringLiteral("exitConfirm"));
    auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("exitCancel"));
    QVERIFY(confirm && cancel);
    QCOMPARE(confirm->text(), QStringLiteral("确定"));
    QCOMPARE(cancel->text(), QStringLiteral("取消"));
    // The default button is the one Return presses when no other button has the focus, so Return
    // means leaving.
    QVERIFY(confirm->isDefault());
}

void tst_ExitDialog::answer_data()
{
    // Holds a key name, "close" for closing the window, or the object name of a button. The last
    // kind falls through to the final branch of answer(), which looks the button up by that name.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("close");
    QTest::newRow("Return") << "Return" << true;
    QTest::newRow("Enter") << "Enter" << true;
    QTest::newRow("Escape") << "Escape" << false;
    QTest::newRow("confirm button") << "exitConfirm" << true;
    QTest::newRow("cancel button") << "exitCancel" << false;
    QTest::newRow("window close") << "close" << false;
}

void tst_ExitDialog::answer()
{
    QFETCH(QString, how);
    QFETCH(bool, close);
    ExitDialog dialog;
    QSignalSpy answers(&dialog, &ExitDialog::closemainwnd);
    // open() returns at once, unlike exec(), so the test can go on to send the key or click.
    dialog.open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    if (how == QLatin1String("Return"))
        QTest::keyClick(&dialog, Qt::Key_Return);
    else if (how == QLatin1String("Enter"))
        QTest::keyClick(&dialog, Qt::Key_Enter);
    else if (how == QLatin1String("Escape"))
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else if (how == QLatin1String("close"))
        dialog.close();
    else
        QTest::mouseClick(dialog.findChild<QPushButton *>(how), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 60000);
    // Exactly one signal, even where closing the window and rejecting the dialog might each have
    // sent one. Its argument is true when the user wants to leave.
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().first().toBool(), close);
    QCOMPARE(dialog.result(), close ? int(QDialog::Accepted) : int(QDialog::Rejected));
}

QTEST_MAIN(tst_ExitDialog)
#include "tst_exitdialog.moc"
