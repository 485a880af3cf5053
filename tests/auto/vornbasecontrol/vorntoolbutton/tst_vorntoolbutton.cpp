/*
 * Tests a tool button whose menu holds checkable top items, some with a submenu of child items.
 * The button keeps the id of the current top item and can be asked for the child id chosen under a
 * given one. Triggering an action changes these ids and emits signals, while setCurrItem() changes
 * them without a signal. The tests find actions by their shown text and compare signals, ids and
 * button text, where -1 stands for no choice.
 */
#include "vorntoolbutton.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Top items are shown with a space added to the text given to addItem(), so callers pass "A " to
// find "A". Null means no such item.
QAction *topAction(VornToolButton &button, const QString &text)
{
    for (QAction *action : button.menu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Child texts carry no added space. Null covers an unknown parent, a parent without a submenu and
// an unknown child.
QAction *childAction(VornToolButton &button, const QString &parentText, const QString &text)
{
    QAction *parent = topAction(button, parentText);
    if (!parent || !parent->menu())
        return nullptr;
    for (QAction *action : parent->menu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class tst_VornToolButton : public QObject
{
    Q_OBJECT
private slots:
    void topChoiceShowsTextAndEmitsBoth();
    void childChoiceEmitsOnlyChildSignal();
    void childUnderUnknownParentIsDropped();
    void setCurrItemIsSilent_data();
    void setCurrItemIsSilent();
    void clearOneItemResetsCurrent();
    void clearAllKeepsCurrent();
    void topChoicesAreExclusive();
};

void tst_VornToolButton::topChoiceShowsTextAndEmitsBoth()
{
    VornToolButton button;
    button.addItem(QStringLiteral("涨幅"), 1);
    QCOMPARE(button.popupMode(), QToolButton::InstantPopup);
    QAction *action = topAction(button, QStringLiteral("涨幅 "));
    QVERIFY(action);
    QVERIFY(action->isCheckable());

    QSignalSpy item(&button, &VornToolButton::signalSlectedItem);
    QSignalSpy child(&button, &VornToolButton::signalSlectedChildItem);
    action->trigger();
    QCOMPARE(button.text(), QStringLiteral("涨幅 "));
    QCOMPARE(item.count(), 1);
    QCOMPARE(item.at(0).at(0).toInt(), 1);
    QCOMPARE(child.count(), 1);
    QCOMPARE(child.at(0).at(0).toInt(), 1);
    QCOMPARE(child.at(0).at(1).toInt(), -1);
    QCOMPARE(button.getCurrItemId(), 1);
    QCOMPARE(button.getCurrItemId(1), -1);
}

void tst_VornToolButton::childChoiceEmitsOnlyChildSignal()
{
    VornToolButton button;
    button.addItem(QStringLiteral("A"), 1);
    button.addItem(QStringLiteral("B"), 2);
    button.addChildItem(2, QStringLiteral("b1"), 20);
    button.addChildItem(2, QStringLiteral("b2"), 21);
    QAction *b2 = childAction(button, QStringLiteral("B "), QStringLiteral("b2"));
    QVERIFY(b2);

    QSignalSpy item(&button, &VornToolButton::signalSlectedItem);
    QSignalSpy child(&button, &VornToolButton::signalSlectedChildItem);
    b2->trigger();
    QCOMPARE(item.count(), 0);
    QCOMPARE(child.count(), 1);
    QCOMPARE(child.at(0).at(0).toInt(), 2);
    QCOMPARE(child.at(0).at(1).toInt(), 21);
    // Choosing child 21 makes its parent 2 current too, and the button shows the parent's text,
    // not "b2".
    QCOMPARE(button.getCurrItemId(), 2);
    QCOMPARE(button.getCurrItemId(2), 21);
    QCOMPARE(button.text(), QStringLiteral("B "));
    QVERIFY(topAction(button, QStringLiteral("B "))->isChecked());

    // A later top-level choice of B reports the remembered child.
    child.clear();
    topAction(button, QStringLiteral("B "))->trigger();
    QCOMPARE(item.count(), 1);
    QCOMPARE(child.at(0).at(1).toInt(), 21);
}

void tst_VornToolButton::childUnderUnknownParentIsDropped()
{
    VornToolButton button;
    button.addItem(QStringLiteral("A"), 1);
    button.addChildItem(7, QStringLiteral("x"), 70);
    // Parent id 7 does not exist, so neither the menu nor A gains an entry, and no choice is
    // recorded for 7.
    QCOMPARE(button.menu()->actions().size(), 1);
    QCOMPARE(topAction(button, QStringLiteral("A "))->menu(), nullptr);
    QCOMPARE(button.getCurrItemId(7), -1);
}

void tst_VornToolButton::setCurrItemIsSilent_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("childId");
    QTest::addColumn<int>("expectedTop");
    QTest::addColumn<int>("expectedChild");
    QTest::newRow("known child") << 2 << 21 << 2 << 21;
    // Item 2 is chosen all the same, but 99 is not among its children, so no child is.
    QTest::newRow("unknown child") << 2 << 99 << 2 << -1;
    QTest::newRow("no child") << 2 << -1 << 2 << -1;
    // An unknown top item leaves both ids unset, though 21 is a real child of item 2.
    QTest::newRow("unknown top") << 9 << 21 << -1 << -1;
}

void tst_VornToolButton::setCurrItemIsSilent()
{
    QFETCH(int, id);
    QFETCH(int, childId);
    QFETCH(int, expectedTop);
    QFETCH(int, expectedChild);
    VornToolButton button;
    button.addItem(QStringLiteral("A"), 1);
    button.addItem(QStringLiteral("B"), 2);
    button.addChildItem(2, QStringLiteral("b1"), 20);
    button.addChildItem(2, QStringLiteral("b2"), 21);
    QSignalSpy item(&button, &VornToolButton::signalSlectedItem);
    QSignalSpy child(&button, &VornToolButton::signalSlectedChildItem);
    button.setCurrItem(id, childId);
    QCOMPARE(item.count(), 0);
    QCOMPARE(child.count(), 0);
    QCOMPARE(button.getCurrItemId(), expectedTop);
    QCOMPARE(button.getCurrItemId(2), expectedChild);
    if (expectedTop == 2) {
        QCOMPARE(button.text(), QStringLiteral("B "));
        QVERIFY(topAction(button, QStringLiteral("B "))->isChecked());
    }
}

void tst_VornToolButton::clearOneItemResetsCurrent()
{
    VornToolButton button;
    button.addItem(QStringLiteral("A"), 1);
    button.addItem(QStringLiteral("B"), 2);
    button.addChildItem(2, QStringLiteral("b1"), 20);
    button.setCurrItem(1, -1);
    button.setCurrItem(2, 20);
    QCOMPARE(button.getCurrItemId(2), 20);
    // Item 2 is current at this point, yet removing item 1 also sets the current id to -1.
    button.clearItems(1);
    QCOMPARE(button.getCurrItemId(), -1);
    QCOMPARE(button.menu()->actions().size(), 1);
    button.clearItems(2);
    QCOMPARE(button.getCurrItemId(2), -1);
    QCOMPARE(button.menu()->actions().size(), 0);
    button.clearItems(5);
    // Runs pending deleteLater() calls while the button still exists, as no event loop runs
    // between the lines of this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_VornToolButton::clearAllKeepsCurrent()
{
    VornToolButton button;
    button.addItem(QStringLiteral("A"), 1);
    button.addItem(QStringLiteral("B"), 2);
    button.addChildItem(2, QStringLiteral("b1"), 20);
    button.setCurrItem(2, 20);
    button.clearItems();
    QVERIFY(button.menu()->actions().isEmpty());
    // Emptying the whole menu keeps both ids, unlike clearItems() with an id, so 2 and 20 are
    // still reported for items that are gone.
    QCOMPARE(button.getCurrItemId(), 2);
    QCOMPARE(button.getCurrItemId(2), 20);
}

void tst_VornToolButton::topChoicesAreExclusive()
{
    VornToolButton button;
    button.addItem(QStringLiteral("A"), 1);
    button.addItem(QStringLiteral("B"), 2);
    topAction(button, QStringLiteral("A "))->trigger();
    topAction(button, QStringLiteral("B "))->trigger();
    // Triggering B has to uncheck A, as only one top item may be checked at a time.
    QVERIFY(!topAction(button, QStringLiteral("A "))->isChecked());
    QVERIFY(topAction(button, QStringLiteral("B "))->isChecked());
}

QTEST_MAIN(tst_VornToolButton)
#include "tst_vorntoolbutton.moc"
