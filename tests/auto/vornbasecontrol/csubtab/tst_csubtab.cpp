/*
 * Checks a strip of tab buttons that are addressed by integer ids and share one button group. The
 * cases add buttons and then follow which id is current, which calls raise signals, and what
 * clearing, unchecking and the trailing stretch leave behind. The value -1 stands for no current
 * button throughout. Most cases work on a strip that is not shown; the one with real clicks shows
 * it first.
 */
#include "csubtab.h"
#include "hottipwidget.h"
#include "vornline.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class tst_CSubTab : public QObject
{
    Q_OBJECT
private slots:
    void negativeIdTakesNextKey();
    void flagsNameAndBadge();
    void clicksAndRightClicks();
    void programChecksAreSilent();
    void clearForgetsEverything();
    void unCheckRestoresExclusivity();
    void separatorsAndStretch();
    void addButtonsKeepsCurrent();
};

void tst_CSubTab::negativeIdTakesNextKey()
{
    CSubTab tab(nullptr, QStringLiteral("tabs"));
    QCOMPARE(tab.getPath(), QStringLiteral("tabs"));
    QCOMPARE(tab.focusPolicy(), Qt::NoFocus);
    QPushButton *button = tab.addButton(QStringLiteral("日K"), -1);
    QCOMPARE(tab.getButton(0), button);
    // The button is found under key 0, yet nothing has become current by adding it.
    QCOMPARE(tab.currentButton(), -1);
    QCOMPARE(button->objectName(), QStringLiteral("日K"));
    QCOMPARE(button->text(), QStringLiteral("日K"));
    QVERIFY(button->isCheckable());
    // Still no current: the next button added becomes it.
    tab.addButton(QStringLiteral("周K"), 7);
    QCOMPARE(tab.currentButton(), 7);

    // With ids given, the first button becomes current and a later one does not take over.
    CSubTab fresh;
    fresh.addButton(QStringLiteral("a"), 4);
    fresh.addButton(QStringLiteral("b"), 5);
    QCOMPARE(fresh.currentButton(), 4);
}

// The bits of the last argument work separately. 0x10001 gives both the BlueText object name and a
// badge, 0x10000 the badge with the name still taken from the text, and 1 no badge.
void tst_CSubTab::flagsNameAndBadge()
{
    CSubTab tab;
    QPushButton *button = tab.addButton(QStringLiteral("热门"), 3, nullptr, 0x10001);
    QCOMPARE(button->objectName(), QStringLiteral("BlueText"));
    auto *badge = button->findChild<HotTipWidget *>();
    QVERIFY(badge);
    QCOMPARE(badge->objectName(), QStringLiteral("HotTipWidget"));
    QCOMPARE(badge->size(), QSize(20, 9));
    // Measured from the button's right edge: in a button 100 wide topRight() is x 99, so the 20
    // wide badge starts at x 52 and sticks out one pixel above the top.
    QCOMPARE(badge->pos(), button->rect().topRight() + QPoint(-47, -1));

    QPushButton *plain = tab.addButton(QStringLiteral("x"), 4, nullptr, 0x10000);
    QCOMPARE(plain->objectName(), QStringLiteral("x"));
    QVERIFY(plain->findChild<HotTipWidget *>());
    QVERIFY(!tab.addButton(QStringLiteral("y"), 5, nullptr, 1)->findChild<HotTipWidget *>());
}

void tst_CSubTab::clicksAndRightClicks()
{
    CSubTab tab;
    tab.addButton(QStringLiteral("a"), 10);
    QPushButton *b = tab.addButton(QStringLiteral("b"), 11);
    tab.resize(200, 30);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QSignalSpy changed(&tab, &CSubTab::currentButtonChanged);
    QSignalSpy right(&tab, &CSubTab::rightKeyClicked);
    QTest::mouseClick(b, Qt::RightButton, {}, QPoint(5, 5));
    QCOMPARE(right.count(), 1);
    QCOMPARE(right.at(0).at(0).toInt(), 11);
    // The reported point is the button's bottom left corner on the screen, not the pressed spot at
    // (5, 5), which suits a menu opened below the tab.
    QCOMPARE(right.at(0).at(1).toPoint(), b->mapToGlobal(b->rect().bottomLeft()));
    QCOMPARE(changed.count(), 0);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(b->isChecked());
    // Button a was current as the first one added, so this click is a real change; the right click
    // before it raised nothing here.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 11);
    QCOMPARE(tab.currentButton(), 11);
}

void tst_CSubTab::programChecksAreSilent()
{
    CSubTab tab;
    tab.addButton(QStringLiteral("a"), 0);
    tab.addButton(QStringLiteral("b"), 1);
    QSignalSpy changed(&tab, &CSubTab::currentButtonChanged);
    tab.setCurrentButton(1);
    QVERIFY(tab.getButton(1)->isChecked());
    QCOMPARE(tab.currentButton(), 1);
    // No button has the id 9, so the call is ignored and b stays both checked and current.
    tab.setCurrentButton(9);
    QVERIFY(tab.getButton(1)->isChecked());
    QCOMPARE(tab.currentButton(), 1);
    QCOMPARE(changed.count(), 0);
}

void tst_CSubTab::clearForgetsEverything()
{
    CSubTab tab;
    // Passed along with button 0, the line is kept under the same id and goes away with it in
    // clear().
    auto *line = new VornLine(Qt::Vertical);
    tab.addButton(QStringLiteral("a"), 0, line);
    tab.addButton(QStringLiteral("b"), 1);
    QCOMPARE(tab.getLine(0), line);
    QCOMPARE(tab.getLine(1), nullptr);
    QCOMPARE(tab.getAllButton().size(), 2);
    tab.clear();
    QVERIFY(tab.isEmpty());
    QCOMPARE(tab.getButton(0), nullptr);
    QCOMPARE(tab.getButton(1), nullptr);
    QCOMPARE(tab.getLine(0), nullptr);
    QCOMPARE(tab.currentButton(), -1);
    // The pointer is taken after clear(), which relies on the line being still alive then: its
    // deletion is deferred. No event loop runs in this test, so the pending deletions are carried
    // out by hand on the next line.
    QPointer<VornLine> guard(line);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
    QVERIFY(tab.findChildren<QPushButton *>().isEmpty());
}

void tst_CSubTab::unCheckRestoresExclusivity()
{
    CSubTab tab;
    tab.addButton(QStringLiteral("a"), 0);
    tab.addButton(QStringLiteral("b"), 1);
    tab.setCurrentButton(0);
    // An exclusive QButtonGroup does not let its checked button be unchecked, so exclusivity has
    // to be off before setAllUnCheck(), which turns it on again.
    tab.setExclusiveEx(false);
    tab.setAllUnCheck();
    QCOMPARE(tab.currentButton(), -1);
    QVERIFY(!tab.getButton(0)->isChecked());
    auto *group = tab.findChild<QButtonGroup *>();
    QVERIFY(group->exclusive());

    // The second round starts with nothing checked; exclusivity has to return all the same.
    tab.setExclusiveEx(false);
    tab.setAllUnCheck();
    QVERIFY(group->exclusive());
}

void tst_CSubTab::separatorsAndStretch()
{
    CSubTab tab;
    tab.addButton(QStringLiteral("a"), 0);
    tab.addLine(3, -1);
    tab.addLine(2, 12);
    auto lines = tab.findChildren<VornLine *>();
    QCOMPARE(lines.size(), 2);
    // The lines come in the order they were added: the first was given a width of 3, the second a
    // height of 12.
    QCOMPARE(lines.at(0)->minimumWidth(), 3);
    QCOMPARE(lines.at(1)->minimumHeight(), 12);
    // A line from addLine() belongs to no button, so no id leads to it.
    QCOMPARE(tab.getLine(0), nullptr);

    // The outer layout holds the inner one with the buttons as item 0 and, depending on the
    // stretch type, a tail as item 1. Changing the type replaces the tail, so the count stays 2
    // and does not grow to 3.
    auto *outer = qobject_cast<QHBoxLayout *>(tab.layout());
    tab.setStretchLastType(CSubTab::FillAfter);
    QCOMPARE(outer->count(), 2);
    auto *filler = qobject_cast<QPushButton *>(outer->itemAt(1)->widget());
    QVERIFY(filler);
    QVERIFY(!filler->isEnabled());
    QCOMPARE(filler->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    tab.setStretchLastType(CSubTab::StretchAfter);
    QCOMPARE(outer->count(), 2);
    QVERIFY(outer->itemAt(1)->spacerItem());
    tab.setStretchLastType(CSubTab::NoStretch);
    // Without a stretch the tail is taken out and the inner layout remains alone.
    QCOMPARE(outer->count(), 1);

    tab.setPacing(6);
    tab.setContentsMargins(4, 0, 4, 0);
    auto *inner = qobject_cast<QHBoxLayout *>(outer->itemAt(0)->layout());
    QCOMPARE(inner->spacing(), 6);
    QCOMPARE(inner->contentsMargins(), QMargins(4, 0, 4, 0));

    QSignalSpy type(&tab, &CSubTab::csubTypeChanged);
    tab.setCSubTabType(CSubTab::NavigatorType);
    QCOMPARE(tab.csubTabType(), CSubTab::NavigatorType);
    QCOMPARE(type.count(), 1);
}

// addButtons() continues after the highest key, giving b and c the ids 1 and 2, and leaves the
// current button alone. setButtons() drops what was there, numbers from 0 again and ends with no
// current button.
void tst_CSubTab::addButtonsKeepsCurrent()
{
    CSubTab tab;
    tab.addButton(QStringLiteral("a"), 0);
    tab.addButtons({QStringLiteral("b"), QStringLiteral("c")});
    QCOMPARE(tab.getButton(1)->text(), QStringLiteral("b"));
    QCOMPARE(tab.getButton(2)->text(), QStringLiteral("c"));
    QCOMPARE(tab.currentButton(), 0);
    tab.setButtons({QStringLiteral("x")});
    QCOMPARE(tab.getAllButton().size(), 1);
    QCOMPARE(tab.getButton(0)->text(), QStringLiteral("x"));
    QCOMPARE(tab.currentButton(), -1);
}

QTEST_MAIN(tst_CSubTab)
#include "tst_csubtab.moc"
