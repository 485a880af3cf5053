// The shared failure box: opened without a nested modal loop, one box per
// text, plain text only; the test hook and the pinned clock.
#include "custommsgbox.h"
#include "helpers/failurebox.h"
#include "helpers/imclock.h"
#include "windowretirer.h"

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using Imx::FailureBox;

namespace {

QList<CustomMsgBox *> visibleBoxes()
{
    QList<CustomMsgBox *> boxes;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<CustomMsgBox *>(w); box && box->isVisible())
            boxes << box;
    }
    return boxes;
}

} // namespace

class tst_FailureBox : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void showReturnsAtOnceWithOneBoxPerText();
    void serverTextStaysPlain();
    void hookRecordsEveryCallInsteadOfShowing();
    void clockCanBePinned();
    void windowPutAwayInTheSamePassLeavesTheBoxOnScreen();
    void retiredWindowTakesItsBoxAlong();
    void boxOfAWindowHiddenAtLinkLossStaysOnScreen();
    void boxAboutAMessageTakesTheKeysBackFromLaterWindows();
};

void tst_FailureBox::cleanup()
{
    FailureBox::setTestHook(nullptr);
    for (CustomMsgBox *box : visibleBoxes())
        box->reject();
    QTRY_VERIFY_WITH_TIMEOUT(visibleBoxes().isEmpty(), 60000);
}

void tst_FailureBox::showReturnsAtOnceWithOneBoxPerText()
{
    QWidget parent;
    parent.show();
    const QString text = QStringLiteral("获取普通消息未读失败：失败");
    // Returning at all proves there was no modal loop: nothing answers it.
    FailureBox::show(&parent, QStringLiteral("系统提示"), text);
    FailureBox::show(&parent, QStringLiteral("系统提示"), text);
    FailureBox::show(&parent, QStringLiteral("系统提示"), QStringLiteral("other"));
    QTRY_COMPARE_WITH_TIMEOUT(visibleBoxes().size(), 2, 60000);
    QVERIFY(FailureBox::isShowing(text));

    CustomMsgBox *first = nullptr;
    for (CustomMsgBox *box : visibleBoxes()) {
        if (box->label()->text() == text)
            first = box;
    }
    QVERIFY(first);
    QCOMPARE(first->windowModality(), Qt::WindowModal);
    QPointer<CustomMsgBox> gone(first);
    first->buttonBox()->button(QDialogButtonBox::Ok)->click();
    QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 60000); // deleted once closed
    QVERIFY(!FailureBox::isShowing(text));

    FailureBox::show(&parent, QStringLiteral("系统提示"), text);
    QTRY_COMPARE_WITH_TIMEOUT(visibleBoxes().size(), 2, 60000);
    QVERIFY(FailureBox::isShowing(text));
}

void tst_FailureBox::serverTextStaysPlain()
{
    const QString text = QStringLiteral("<a href=\"http://127.0.0.1/\">x</a>");
    FailureBox::show(nullptr, QStringLiteral("系统提示"), text);
    QTRY_COMPARE_WITH_TIMEOUT(visibleBoxes().size(), 1, 60000);
    QLabel *label = visibleBoxes().first()->label();
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(!label->openExternalLinks());
    QCOMPARE(label->text(), text);
}

void tst_FailureBox::hookRecordsEveryCallInsteadOfShowing()
{
    QList<QPair<QString, QString>> seen;
    FailureBox::setTestHook([&seen](const QString &title, const QString &text) { seen.append({title, text}); });
    FailureBox::show(nullptr, QStringLiteral("系统提示"), QStringLiteral("a"));
    FailureBox::show(nullptr, QStringLiteral("系统提示"), QStringLiteral("a"));
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(1), qMakePair(QStringLiteral("系统提示"), QStringLiteral("a")));
    QTest::qWait(50);
    QVERIFY(visibleBoxes().isEmpty());
    QVERIFY(!FailureBox::isShowing(QStringLiteral("a")));
}

void tst_FailureBox::clockCanBePinned()
{
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const qint64 now = Imx::ImClock::now();
    QVERIFY(now >= before && now <= QDateTime::currentSecsSinceEpoch());
    Imx::ImClock::setForTest(1234567890);
    QCOMPARE(Imx::ImClock::now(), qint64(1234567890));
    Imx::ImClock::clearForTest();
    QVERIFY(Imx::ImClock::now() >= before);
}

QTEST_MAIN(tst_FailureBox)
// A send that fails inside the link's end is told before that end puts the
// chat window away with its boxes: the box still comes, over the window
// that stays.
void tst_FailureBox::windowPutAwayInTheSamePassLeavesTheBoxOnScreen()
{
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    main.show();
    QWidget chat;
    chat.setWindowTitle(QStringLiteral("chat"));
    chat.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chat));
    QApplication::setActiveWindow(&main);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &main, 60000);

    FailureBox::show(&chat, QStringLiteral("系统提示"), QStringLiteral("消息发送失败：与服务器的连接已断开"));
    WindowRetirer::endOwnLoops(&chat);
    chat.hide();

    QTRY_COMPARE_WITH_TIMEOUT(visibleBoxes().size(), 1, 60000);
    QCOMPARE(visibleBoxes().first()->parentWidget()->window(), &main);
}

// A window retired with its session (a log-in elsewhere) takes the box it
// asked for along: nothing of the ended session waits for an answer. A box
// asked for after it opens, so the first one would have been open by then.
void tst_FailureBox::retiredWindowTakesItsBoxAlong()
{
    QWidget main;
    main.show();
    auto *chat = new QWidget;
    chat->show();
    QVERIFY(QTest::qWaitForWindowExposed(chat));
    QApplication::setActiveWindow(&main);

    FailureBox::show(chat, QStringLiteral("系统提示"), QStringLiteral("消息发送失败：会话已结束"));
    WindowRetirer::retire(chat);
    FailureBox::show(&main, QStringLiteral("系统提示"), QStringLiteral("later"));

    QTRY_VERIFY_WITH_TIMEOUT(!visibleBoxes().isEmpty(), 60000);
    QStringList texts;
    for (CustomMsgBox *box : visibleBoxes())
        texts << box->label()->text();
    QCOMPARE(texts, QStringList{QStringLiteral("later")});
    QTRY_COMPARE_WITH_TIMEOUT(WindowRetirer::pendingCount(), 0, 60000);
}

// The box about a message was already open over the chat window when the
// link went and the window was put away: it opens again over the window
// that stays.
void tst_FailureBox::boxOfAWindowHiddenAtLinkLossStaysOnScreen()
{
    QWidget main;
    main.show();
    QWidget chat;
    chat.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chat));
    const QString text = QStringLiteral("消息发送失败：与服务器的连接已断开");
    FailureBox::show(&chat, QStringLiteral("系统提示"), text, true);
    // A box about anything else ends with the window, as its dialogs do.
    FailureBox::show(&chat, QStringLiteral("系统提示"), QStringLiteral("录音发生错误：busy"));
    QTRY_COMPARE_WITH_TIMEOUT(visibleBoxes().size(), 2, 60000);
    QCOMPARE(visibleBoxes().first()->parentWidget()->window(), &chat);
    QApplication::setActiveWindow(&main);

    FailureBox::keepBoxesWhile(&chat, [&chat] {
        WindowRetirer::endOwnLoops(&chat);
        chat.hide();
    });

    QTRY_COMPARE_WITH_TIMEOUT(visibleBoxes().size(), 1, 60000);
    QCOMPARE(visibleBoxes().first()->parentWidget()->window(), &main);
    QCOMPARE(visibleBoxes().first()->windowTitle(), QStringLiteral("系统提示"));
    QVERIFY(FailureBox::isShowing(text));
}

// A box about a message waits over the main window; a window that is no
// owner of it (a page window brought up by a notice) takes the keys: the box
// takes them back. A second box about a message is not fought over.
void tst_FailureBox::boxAboutAMessageTakesTheKeysBackFromLaterWindows()
{
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QWidget page;
    page.setWindowTitle(QStringLiteral("page"));
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QString text = QStringLiteral("消息发送失败：与服务器的连接已断开");
    FailureBox::show(&main, QStringLiteral("系统提示"), text, true);
    QTRY_COMPARE_WITH_TIMEOUT(visibleBoxes().size(), 1, 60000);
    CustomMsgBox *box = visibleBoxes().first();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), box, 60000);

    page.raise();
    page.activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), box, 60000);
    // A page embedded in the page window, as the web program's is.
    QWindow embedded(page.windowHandle());
    embedded.setGeometry(0, 0, 20, 20);
    embedded.show();
    embedded.requestActivate();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), box, 60000);

    const QString second = QStringLiteral("消息发送失败：会话已结束");
    FailureBox::show(&main, QStringLiteral("系统提示"), second, true);
    QTRY_COMPARE_WITH_TIMEOUT(visibleBoxes().size(), 2, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() && QApplication::activeWindow() != box, 60000);
    QVERIFY(FailureBox::isShowing(text));
    QVERIFY(FailureBox::isShowing(second));
}

#include "tst_failurebox.moc"
