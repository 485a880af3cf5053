/*
 * Checks a modal message box: the value exec() returns, the button that counts as clicked or
 * default, and its texts, size and skins. Modal cases go through execAndDo(), which queues the
 * action first because exec() blocks until the box closes. The last case answers through an exec
 * hook instead, with no loop at all, and has to remove it afterwards since it is set on the base
 * class and not on one box.
 */
#include "custommsgbox.h"
#include "titlebar.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Limit for a modal run. The -1 that ends it equals none of the expected results, so a box that
// failed to close shows up as a failed comparison.
constexpr int kGuardMs = 10000;

// Runs the real modal loop and acts on the box once it is showing; a guard
// ends the loop with -1 should the action not close it.
int execAndDo(CustomMsgBox &box, std::function<void()> action)
{
    // A timer of 0 ms fires once exec() has started its event loop, so the action meets a box that
    // is already modal. If the wait for exposure fails, QVERIFY leaves just this lambda, and the
    // guard then ends the loop. Both timers have the box as context and are dropped when it is
    // destroyed.
    QTimer::singleShot(0, &box, [&box, action] {
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        action();
    });
    QTimer::singleShot(kGuardMs, &box, [&box] { box.done(-1); });
    return box.exec();
}

// Joins the button texts in sorted order, since QDialogButtonBox arranges its buttons differently
// from one platform style to another.
QString buttonTexts(CustomMsgBox &box)
{
    QStringList texts;
    for (QAbstractButton *b : box.buttonBox()->buttons())
        texts << b->text();
    texts.sort();
    return texts.join(' ');
}

} // namespace

class tst_CustomMsgBox : public QObject
{
    Q_OBJECT

private slots:
    void clickReturnsStandardValue_data();
    void clickReturnsStandardValue();
    void closeFromTitleBar();
    void defaults();
    void defaultButtonMustBelong();
    void languageChangeRestoresTexts();
    void ajustSize();
    void skinsLookAlike();
    void hookAnswersWithoutBlocking();
};

void tst_CustomMsgBox::clickReturnsStandardValue_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QString>("texts");

    const int okCancel = QMessageBox::Ok | QMessageBox::Cancel;
    const int yesNo = QMessageBox::Yes | QMessageBox::No;
    // The expected texts are sorted by character code: 取 (U+53D6) comes before 确 (U+786E), and 否
    // (U+5426) before 是 (U+662F).
    QTest::newRow("ok") << okCancel << int(QMessageBox::Ok) << QStringLiteral("取消 确定");
    QTest::newRow("cancel") << okCancel << int(QMessageBox::Cancel) << QStringLiteral("取消 确定");
    QTest::newRow("yes") << yesNo << int(QMessageBox::Yes) << QStringLiteral("否 是");
    QTest::newRow("no") << yesNo << int(QMessageBox::No) << QStringLiteral("否 是");
}

void tst_CustomMsgBox::clickReturnsStandardValue()
{
    QFETCH(int, buttons);
    QFETCH(int, clicked);
    QFETCH(QString, texts);

    // Ok is asked for as the default in each row, though the yes/no boxes have no such button;
    // they have to work without it.
    CustomMsgBox box(nullptr, QStringLiteral("提示"), QStringLiteral("继续吗？"),
                     QMessageBox::StandardButtons(buttons), QMessageBox::Ok);
    QCOMPARE(buttonTexts(box), texts);
    // QMessageBox and QDialogButtonBox use the same numbers for their standard buttons, so a cast
    // is enough to go from one to the other.
    QAbstractButton *target = box.buttonBox()->button(QDialogButtonBox::StandardButton(clicked));
    QVERIFY(target);
    QCOMPARE(box.standardButton(target), QMessageBox::StandardButton(clicked));

    const int result = execAndDo(box, [target] { QTest::mouseClick(target, Qt::LeftButton); });
    QCOMPARE(result, clicked);
    QVERIFY(box.clickedButton() == target);

    // A second run keeps the last click.
    QAbstractButton *other = box.buttonBox()->buttons().first() == target ? box.buttonBox()->buttons().last()
                                                                         : box.buttonBox()->buttons().first();
    // The same box runs again with the other of its two buttons. After Ok in the first run this is
    // Cancel, and both the return value and clickedButton() have to follow.
    QCOMPARE(execAndDo(box, [other] { QTest::mouseClick(other, Qt::LeftButton); }),
             int(box.standardButton(other)));
    QVERIFY(box.clickedButton() == other);
}

// Closing from the title bar returns 0, the value of QDialog::Rejected, and counts as no click
// even though the box has a Cancel button.
void tst_CustomMsgBox::closeFromTitleBar()
{
    CustomMsgBox box(nullptr, QStringLiteral("t"), QStringLiteral("x"), QMessageBox::Ok | QMessageBox::Cancel);
    QPushButton *close = box.getTilte()->windowControlBox()->closeButton();
    // The box is not shown yet, so isVisible() would be false for all three buttons; isVisibleTo()
    // tells which would appear with it.
    QVERIFY(close->isVisibleTo(&box));
    QVERIFY(!box.getTilte()->windowControlBox()->minButton()->isVisibleTo(&box));
    QVERIFY(!box.getTilte()->windowControlBox()->maxButton()->isVisibleTo(&box));
    QCOMPARE(execAndDo(box, [close] { QTest::mouseClick(close, Qt::LeftButton); }), 0);
    QVERIFY(!box.clickedButton());
    QVERIFY(!box.isVisible());
}

void tst_CustomMsgBox::defaults()
{
    CustomMsgBox box;
    QCOMPARE(box.getTilte()->titleLabel()->text(), QStringLiteral("Tip"));
    QCOMPARE(box.getTilte()->titleLabel()->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    QVERIFY(box.label()->text().isEmpty());
    QCOMPARE(box.label()->objectName(), QStringLiteral("text"));
    QVERIFY(box.label()->openExternalLinks());
    QCOMPARE(box.buttonBox()->buttons().size(), 1);
    QPushButton *ok = box.buttonBox()->button(QDialogButtonBox::Ok);
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("确定"));
    QVERIFY(box.defaultButton() == ok);
    QVERIFY(ok->isDefault());
    QCOMPARE(box.minimumSize(), QSize(300, 180));
    QVERIFY(!box.clickedButton());
    QVERIFY(box.getTilte()->height() == 30);
    // Null and a button of another parent both give 0, the same code as closing without an answer.
    QCOMPARE(box.execReturnCode(nullptr), 0);
    QPushButton foreign;
    QCOMPARE(box.execReturnCode(&foreign), 0);

    box.setTitle(QStringLiteral("新标题"));
    box.setText(QStringLiteral("正文"));
    QCOMPARE(box.getTilte()->titleLabel()->text(), QStringLiteral("新标题"));
    QCOMPARE(box.label()->text(), QStringLiteral("正文"));
}

// A default that is not one of the box's own buttons is ignored, whether named by value or by
// pointer, and the earlier default stays.
void tst_CustomMsgBox::defaultButtonMustBelong()
{
    CustomMsgBox box;
    QPushButton *ok = box.defaultButton();
    box.setDefaultButton(QMessageBox::Yes);
    QVERIFY(box.defaultButton() == ok);
    QPushButton foreign;
    box.setDefaultButton(&foreign);
    box.setDefaultButton(static_cast<QPushButton *>(nullptr));
    QVERIFY(box.defaultButton() == ok);
    // Refusing the button also means leaving its own default flag alone.
    QVERIFY(!foreign.isDefault());

    // Ok is not among Yes and No, so the box starts with no default until one of its own is named.
    CustomMsgBox noDefault(nullptr, QStringLiteral("t"), QString(), QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::Ok);
    QVERIFY(!noDefault.defaultButton());
    noDefault.setDefaultButton(QMessageBox::No);
    QVERIFY(noDefault.defaultButton() == noDefault.buttonBox()->button(QDialogButtonBox::No));
}

// Four of the buttons have texts set by the box and Retry has the toolkit's. Both kinds have to be
// back after a language change.
void tst_CustomMsgBox::languageChangeRestoresTexts()
{
    CustomMsgBox box(nullptr, QStringLiteral("t"), QString(),
                     QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No
                         | QMessageBox::Retry);
    QPushButton *retry = box.buttonBox()->button(QDialogButtonBox::Retry);
    const QString retryText = retry->text();
    QVERIFY(!retryText.isEmpty());
    // Overwriting each text first makes sure that the comparisons below can pass only if the event
    // restored them.
    for (QAbstractButton *b : box.buttonBox()->buttons())
        b->setText(QStringLiteral("changed"));
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&box, &change);
    // The texts may return in a later turn of the event loop, so the first check polls; once Ok is
    // right the others are compared directly.
    QTRY_COMPARE_WITH_TIMEOUT(box.buttonBox()->button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"), 60000);
    QCOMPARE(box.buttonBox()->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    QCOMPARE(box.buttonBox()->button(QDialogButtonBox::Yes)->text(), QStringLiteral("是"));
    QCOMPARE(box.buttonBox()->button(QDialogButtonBox::No)->text(), QStringLiteral("否"));
    QCOMPARE(retry->text(), retryText); // the toolkit's own text, retranslated by the button box
}

void tst_CustomMsgBox::ajustSize()
{
    // Each run of four letters becomes three and a space: 50 short words, 200 characters, enough
    // to need several lines at a width of 300 and with places to break.
    CustomMsgBox box(nullptr, QStringLiteral("t"), QString(200, QLatin1Char('w')).replace(QLatin1String("wwww"), QLatin1String("www ")));
    box.ajustSize(300, 180, true);
    QCOMPARE(box.minimumSize(), QSize(300, 180));
    // Minimum and maximum are equal, so the size is fixed and the long text cannot widen the box.
    QCOMPARE(box.maximumSize(), QSize(300, 180));
    QVERIFY(box.label()->wordWrap());
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.size(), QSize(300, 180));
    QVERIFY(box.label()->width() <= 300);
    // More than two line heights shows that the text really wraps and is not just allowed to.
    QVERIFY(box.label()->height() > box.label()->fontMetrics().height() * 2);
    box.ajustSize(400, 200, false);
    QVERIFY(!box.label()->wordWrap());
}

// Skins 0 and 1 have to paint the same picture, pixel for pixel. Both boxes get one size first,
// because images of different sizes are not equal.
void tst_CustomMsgBox::skinsLookAlike()
{
    CustomMsgBox zero(nullptr, QStringLiteral("t"), QStringLiteral("x"), QMessageBox::Ok, QMessageBox::Ok,
                      CustomMsgBox::StyleSkin(0));
    CustomMsgBox one(nullptr, QStringLiteral("t"), QStringLiteral("x"), QMessageBox::Ok, QMessageBox::Ok,
                     CustomMsgBox::StyleSkin(1));
    zero.resize(320, 200);
    one.resize(320, 200);
    QCOMPARE(zero.grab().toImage(), one.grab().toImage());
}

void tst_CustomMsgBox::hookAnswersWithoutBlocking()
{
    BaseDialog::setExecHook([](BaseDialog *dialog) {
        auto *box = qobject_cast<CustomMsgBox *>(dialog);
        // Other dialogs get -1, which the comparison below would not accept.
        if (!box)
            return -1;
        QAbstractButton *yes = box->buttonBox()->button(QDialogButtonBox::Yes);
        // With no loop there is no real click, so the hook records one itself; clickedButton()
        // below depends on it.
        box->onButtonClicked(yes);
        return box->execReturnCode(yes);
    });
    CustomMsgBox box(nullptr, QStringLiteral("t"), QStringLiteral("x"), QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.exec(), int(QMessageBox::Yes));
    QVERIFY(box.clickedButton() == box.buttonBox()->button(QDialogButtonBox::Yes));
    // The hook is not tied to this box, so it is removed before another dialog can meet it.
    BaseDialog::setExecHook(nullptr);
}

QTEST_MAIN(tst_CustomMsgBox)
#include "tst_custommsgbox.moc"
