/*
 * Tests a vertical column of tool buttons and the numbered badge such a button can carry. The
 * badge tests work on pixels: they grab a button that is not shown into an image and read colours
 * around a centre point worked out from the fixed button size, so the size constants and the
 * helpers must change together. The column tests check the layout order, the checking of one
 * button at a time by id, and the click signal. They show the bar and wait for it before sending
 * mouse or key events.
 */
#include "redpointtoolbutton.h"
#include "sidebar.h"
#include "vornline.h"

#include <QApplication>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 100;

// Renders a badge button on white, without the tool button's own frame.
QImage renderBadge(int count)
{
    RedPointToolButton button;
    button.setStyleSheet(QStringLiteral("QToolButton { background: white; border: none; }"));
    button.resize(kButtonWidth, kButtonHeight);
    // The "fresh" case skips the update call, so it covers a button whose badge was never set
    // rather than one that was reset.
    if (count != RedPointToolButton::kNoBadge)
        button.upateRetPoint(count);
    return button.grab().toImage();
}

// Expected centre of the badge, measured from the right edge and from half the height: for a 60 x
// 100 button it is (60 - 16, 100 / 2 - 20) = (44, 30).
QPoint badgeCentre()
{
    return QPoint(kButtonWidth - 16, kButtonHeight / 2 - 20);
}

// The loose limits accept the slightly blended reds of a smoothed edge, while white fails on its
// high green and blue.
bool isRed(const QColor &c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// Counts label pixels in a 9 x 9 square around the centre. Its corners lie about 5.7 pixels out,
// inside the 7-pixel circle, so white found here comes from the caption and not from the
// background.
int whitePixelsInBadge(const QImage &image)
{
    int white = 0;
    const QPoint c = badgeCentre();
    for (int y = c.y() - 4; y <= c.y() + 4; ++y) {
        for (int x = c.x() - 4; x <= c.x() + 4; ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.red() > 200 && p.green() > 200 && p.blue() > 200)
                ++white;
        }
    }
    return white;
}

} // namespace

class tst_SideBar : public QObject
{
    Q_OBJECT

private slots:
    void badge_data();
    void badge();
    void badgeLabelDiffers();
    void columnLayout();
    void checkAndClick();
    void setCheckIdIgnoresUnknown_data();
    void setCheckIdIgnoresUnknown();
    void allUnchecked();
    void tabStopsAtEveryButton();
};

void tst_SideBar::badge_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("shown");
    // The cast gives the cell the exact type of the int column, which QTest demands. A count of 0
    // hides the badge just as an unset one does, while a negative count is still drawn.
    QTest::newRow("fresh") << int(RedPointToolButton::kNoBadge) << false;
    QTest::newRow("0") << 0 << false;
    QTest::newRow("5") << 5 << true;
    QTest::newRow("99") << 99 << true;
    QTest::newRow("100") << 100 << true;
    QTest::newRow("-3") << -3 << true;
}

void tst_SideBar::badge()
{
    QFETCH(int, count);
    QFETCH(bool, shown);
    const QImage image = renderBadge(count);
    const QPoint c = badgeCentre();
    // The rim of the 7-pixel circle is red; well outside it stays white.
    QCOMPARE(isRed(image.pixelColor(c.x() - 6, c.y())), shown);
    QCOMPARE(isRed(image.pixelColor(c.x(), c.y() + 6)), shown);
    QVERIFY(!isRed(image.pixelColor(c.x() - 10, c.y())));
    QVERIFY(!isRed(image.pixelColor(c.x(), c.y() + 30)));
    // Checked only when a badge is expected, since a button without one is white here anyway and
    // would prove nothing.
    if (shown)
        QVERIFY(whitePixelsInBadge(image) > 0);
}

void tst_SideBar::badgeLabelDiffers()
{
    const QImage five = renderBadge(5);
    const QImage ninetyNine = renderBadge(99);
    const QImage hundred = renderBadge(100);
    const QImage thousand = renderBadge(1000);
    // Whole images can be compared because the renders differ in nothing but the caption. 99 is
    // still written out, and from 100 on the caption no longer depends on the count.
    QVERIFY(five != ninetyNine);
    QVERIFY(ninetyNine != hundred);
    QCOMPARE(hundred, thousand); // both read "..."
    QCOMPARE(renderBadge(-3) == renderBadge(3), false);
}

void tst_SideBar::columnLayout()
{
    SideBar bar(nullptr, QStringLiteral("sidebar"));
    QCOMPARE(bar.getPath(), QStringLiteral("sidebar"));
    QCOMPARE(bar.layout()->contentsMargins(), QMargins(0, 9, 0, 0));
    QCOMPARE(bar.layout()->spacing(), 0);
    QPushButton *logo = bar.addLogo();
    QVERIFY(logo->parentWidget() == &bar);
    VornLine *line = bar.addSeparator();
    QVERIFY(line->objectName().isEmpty());
    QCOMPARE(line->frameShape(), QFrame::HLine);
    RedPointToolButton *withIcon = bar.addToolButton(QIcon(), 1, QStringLiteral("行情"), true,
                                                     Qt::ToolButtonTextUnderIcon);
    QCOMPARE(withIcon->text(), QStringLiteral("行情"));
    QCOMPARE(withIcon->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QCOMPARE(withIcon->redPointCount(), int(RedPointToolButton::kNoBadge));
    RedPointToolButton *plain = bar.addToolButton(QStringLiteral("资讯"), 2, false, Qt::ToolButtonTextOnly);
    QVERIFY(!plain->isCheckable());
    bar.addStretch();
    // logo, spacing, separator, two buttons, stretch
    QCOMPARE(bar.layout()->count(), 6);
    // Indexes follow the order of the add calls. The logo brings its own 11-pixel spacer at index
    // 1, which moves the separator to 2 and the buttons to 3 and 4.
    QCOMPARE(bar.layout()->itemAt(0)->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    QCOMPARE(bar.layout()->itemAt(1)->spacerItem()->sizeHint().height(), 11);
    QCOMPARE(bar.layout()->itemAt(3)->alignment(), Qt::Alignment());
    QCOMPARE(bar.layout()->itemAt(4)->alignment(), Qt::AlignHCenter);
}

void tst_SideBar::checkAndClick()
{
    SideBar bar;
    // The three buttons go through the three overloads: with an icon, with text alone, and with a
    // button built by the caller, which must come back as the same pointer.
    RedPointToolButton *a = bar.addToolButton(QIcon(), 10, QStringLiteral("a"), true, Qt::ToolButtonTextOnly);
    RedPointToolButton *b = bar.addToolButton(QStringLiteral("b"), 20, true, Qt::ToolButtonTextOnly);
    auto *c = new RedPointToolButton(&bar);
    QVERIFY(bar.addToolButton(c, 30, true) == c);
    QSignalSpy clicks(&bar, &SideBar::signalClickButton);
    bar.resize(80, 300);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));

    // -1 means that nothing is checked. It is not an id, so isCheck(-1) stays false even in that
    // state.
    QCOMPARE(bar.getCurrCheckId(), -1);
    QVERIFY(!bar.isCheck(-1));
    bar.setCheckId(20);
    QVERIFY(b->isChecked());
    QCOMPARE(bar.getCurrCheckId(), 20);
    QVERIFY(bar.isCheck(20));
    QVERIFY(!bar.isCheck(10));
    // Checking by code is silent; the signal reports clicks only.
    QCOMPARE(clicks.count(), 0);

    QTest::mouseClick(a, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).toInt(), 10);
    QVERIFY(a->isChecked());
    QVERIFY(!b->isChecked());
    // A second click on the checked button must not uncheck it, yet it is still reported, so
    // receivers see the same id twice.
    QTest::mouseClick(a, Qt::LeftButton);
    QCOMPARE(clicks.count(), 2);
    QVERIFY(a->isChecked());
    QTest::mouseClick(c, Qt::LeftButton);
    QCOMPARE(clicks.last().at(0).toInt(), 30);
}

void tst_SideBar::setCheckIdIgnoresUnknown_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("not checkable") << 2;
    QTest::newRow("never added") << 99;
}

void tst_SideBar::setCheckIdIgnoresUnknown()
{
    QFETCH(int, id);
    SideBar bar;
    bar.addToolButton(QStringLiteral("a"), 1, true, Qt::ToolButtonTextOnly);
    RedPointToolButton *plain = bar.addToolButton(QStringLiteral("b"), 2, false, Qt::ToolButtonTextOnly);
    bar.setCheckId(1);
    // An id that cannot be checked must leave the earlier choice alone instead of clearing it.
    bar.setCheckId(id);
    QCOMPARE(bar.getCurrCheckId(), 1);
    QVERIFY(!plain->isChecked());
}

void tst_SideBar::allUnchecked()
{
    SideBar bar;
    RedPointToolButton *a = bar.addToolButton(QStringLiteral("a"), 1, true, Qt::ToolButtonTextOnly);
    bar.addToolButton(QStringLiteral("b"), 2, true, Qt::ToolButtonTextOnly);
    // The first call runs with nothing checked and must do no harm; the second has to clear a real
    // choice. The click afterwards shows that the buttons can still be checked normally.
    bar.setAllUnCheck();
    bar.setCheckId(2);
    bar.setAllUnCheck();
    QCOMPARE(bar.getCurrCheckId(), -1);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy clicks(&bar, &SideBar::signalClickButton);
    QTest::mouseClick(a, Qt::LeftButton);
    QCOMPARE(bar.getCurrCheckId(), 1);
    QCOMPARE(clicks.count(), 1);
}

// Tab reaches each checkable button in turn, not only the checked one, and
// Space on the focused one checks it alone.
void tst_SideBar::tabStopsAtEveryButton()
{
    SideBar bar;
    QList<RedPointToolButton *> buttons;
    // The ids are out of order on purpose: Tab has to follow the order of adding, not the id, so
    // the last stop is the button with id 2.
    for (int id : {0, 1, 3, 2})
        buttons << bar.addToolButton(QStringLiteral("b%1").arg(id), id, true);
    bar.setCheckId(0);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    buttons.first()->setFocus(Qt::TabFocusReason);
    QSignalSpy clicked(&bar, &SideBar::signalClickButton);
    for (int i = 1; i < buttons.size(); ++i) {
        // The key goes to whichever widget has focus at that moment, so a wrong stop fails at the
        // step where it happens.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), buttons.at(i));
    }
    QTest::keyClick(buttons.last(), Qt::Key_Space);
    QCOMPARE(bar.getCurrCheckId(), 2);
    QVERIFY(!buttons.first()->isChecked());
    // One signal in total: moving the focus with Tab neither checks nor reports a button.
    QCOMPARE(clicked.count(), 1);
    // The checked one pressed again stays checked.
    QTest::keyClick(buttons.last(), Qt::Key_Space);
    QVERIFY(buttons.last()->isChecked());
    QCOMPARE(bar.getCurrCheckId(), 2);
}

QTEST_MAIN(tst_SideBar)
#include "tst_sidebar.moc"
