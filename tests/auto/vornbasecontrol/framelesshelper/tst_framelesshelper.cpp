/*
 * Checks moving and resizing of frameless windows with the mouse, and the edge detection behind
 * it. Apart from the pure calculation in edges(), the cases build a widget with an active
 * FramelessHelper, send it made-up mouse or hover events and compare its geometry, cursor or
 * rubber band. The events go straight to the widget, so the real pointer plays no part. A drag
 * needs a press, a move and a release in that order; cases that look at the state in between send
 * the three steps one by one.
 */
#include "cursorposcalculator.h"
#include "framelesshelper.h"
#include "framelesswidgetdata.h"

#include <QApplication>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

// Covers the pixels 100 to 499 across and 100 to 399 down, as QRect::right() is left + width - 1.
// Local x 398 is therefore screen x 498, one pixel inside the right edge.
const QRect kStart(100, 100, 400, 300);

// Takes a screen position and converts it at the time of the call, so the same point gives another
// local position once the window has moved.
void mouseAt(QWidget *w, QEvent::Type type, const QPoint &global, Qt::MouseButton button = Qt::LeftButton)
{
    // Follows Qt's rules for mouse events: a release no longer lists its button among those held,
    // and a move names no button of its own but does list the held one.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, w->mapFromGlobal(global), global, type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Both points are screen positions, because the window may move under the mouse. One single move
// covers the whole way.
void drag(QWidget *w, const QPoint &from, const QPoint &to)
{
    mouseAt(w, QEvent::MouseButtonPress, from);
    mouseAt(w, QEvent::MouseMove, to);
    mouseAt(w, QEvent::MouseButtonRelease, to);
}

// Sends a move with no button involved, the kind of event a widget gets when the pointer merely
// passes over it.
void hoverAt(QWidget *w, const QPoint &global)
{
    const QPoint local = w->mapFromGlobal(global);
    QHoverEvent event(QEvent::HoverMove, local, local);
    QApplication::sendEvent(w, &event);
}

// A shown window with the helper active on it. Each test builds its own, so no geometry or setting
// carries over.
struct Window
{
    Window()
    {
        // With no system frame geometry() and frameGeometry() agree, so kStart can be compared
        // with screen positions directly.
        widget = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        widget->setGeometry(kStart);
        helper = new FramelessHelper(widget.get());
        helper->activateOn(widget.get());
        widget->show();
    }
    std::unique_ptr<QWidget> widget;
    FramelessHelper *helper;
};

} // namespace

class tst_FramelessHelper : public QObject
{
    Q_OBJECT

private slots:
    void edges_data();
    void edges();
    void moveOnlyFromTitleArea_data();
    void moveOnlyFromTitleArea();
    void switchesOff();
    void resizeEdges_data();
    void resizeEdges();
    void minimumSizeKeepsDraggedSide_data();
    void minimumSizeKeepsDraggedSide();
    void restoreFromMaximised_data();
    void restoreFromMaximised();
    void rubberBandOnResize();
    void rubberBandOnMove();
    void otherButtonsIgnored();
    void cursorShapes_data();
    void cursorShapes();
    void titleHeightAndBorderWidth();
    void activateTwiceAndRemove();
    void childWidgetKeepsItsSize();
};

void tst_FramelessHelper::edges_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("expected");

    // Rectangle (10, 20, 100 x 50), border 5.
    QTest::newRow("inside") << QPoint(50, 40) << "";
    // The left strip runs from 10 to 10 + 5 = 15, both ends included, so 16 is the first column
    // outside it.
    QTest::newRow("left outer bound") << QPoint(10, 40) << "L";
    QTest::newRow("left inner bound") << QPoint(15, 40) << "L";
    QTest::newRow("just past left") << QPoint(16, 40) << "";
    // The right bound is 10 + 100 = 110, one more than QRect::right(), which gives 109. The strip
    // is 105 to 110 with both ends included.
    QTest::newRow("right inner bound") << QPoint(105, 40) << "R";
    QTest::newRow("right outer bound") << QPoint(110, 40) << "R";
    QTest::newRow("beyond right") << QPoint(111, 40) << "";
    // Down the side the strips are 20 to 25 at the top and 65 to 70 at the bottom, again with both
    // ends included.
    QTest::newRow("top") << QPoint(50, 25) << "T";
    QTest::newRow("bottom") << QPoint(50, 70) << "B";
    // A corner sets the flags of both its sides as well as its own. The letters stand in the order
    // in which edges() collects them: sides first, then corners.
    QTest::newRow("top-left") << QPoint(12, 22) << "L T TL";
    QTest::newRow("bottom-left") << QPoint(12, 66) << "L B BL";
    QTest::newRow("top-right") << QPoint(108, 22) << "R T TR";
    QTest::newRow("bottom-right") << QPoint(108, 68) << "R B BR";
    // The point is above the rectangle, which starts at y 20. The left flag looks at x alone, and
    // no corner results because the top flag is not set.
    QTest::newRow("left side spans any height") << QPoint(12, 10) << "L";
}

void tst_FramelessHelper::edges()
{
    QFETCH(QPoint, point);
    QFETCH(QString, expected);
    CursorPosCalculator calc;
    calc.recalculate(point, QRect(10, 20, 100, 50), 5);
    QStringList got;
    if (calc.m_bOnLeftEdge)
        got << "L";
    if (calc.m_bOnRightEdge)
        got << "R";
    if (calc.m_bOnTopEdge)
        got << "T";
    if (calc.m_bOnBottomEdge)
        got << "B";
    if (calc.m_bOnTopLeftEdge)
        got << "TL";
    if (calc.m_bOnBottomLeftEdge)
        got << "BL";
    if (calc.m_bOnTopRightEdge)
        got << "TR";
    if (calc.m_bOnBottomRightEdge)
        got << "BR";
    QCOMPARE(got.join(' '), expected);
    // The summary flag has to be on exactly when one of the eight others is.
    QCOMPARE(calc.m_bOnEdges, !expected.isEmpty());
}

// The title area is 30 pixels high and counted from 0, so 29 is its last row and 30 is outside.
// All rows stay clear of the 5 pixel border, where a press would resize.
void tst_FramelessHelper::moveOnlyFromTitleArea_data()
{
    QTest::addColumn<int>("pressY");
    QTest::addColumn<bool>("moves");
    QTest::newRow("y 29") << 29 << true;
    QTest::newRow("y 30") << 30 << false;
    QTest::newRow("y 10") << 10 << true;
}

void tst_FramelessHelper::moveOnlyFromTitleArea()
{
    QFETCH(int, pressY);
    QFETCH(bool, moves);
    Window w;
    const QPoint from = w.widget->mapToGlobal(QPoint(200, pressY));
    drag(w.widget.get(), from, from + QPoint(50, 40));
    QCOMPARE(w.widget->geometry(), moves ? kStart.translated(50, 40) : kStart);
}

// Tries a title drag and then a drag of the right border with both abilities off; neither may
// change the geometry.
void tst_FramelessHelper::switchesOff()
{
    Window w;
    w.helper->setWidgetMovable(false);
    w.helper->setWidgetResizable(false);
    QVERIFY(!w.helper->widgetMovable());
    QVERIFY(!w.helper->widgetResizable());
    const QPoint title = w.widget->mapToGlobal(QPoint(200, 10));
    drag(w.widget.get(), title, title + QPoint(50, 40));
    const QPoint right = w.widget->mapToGlobal(QPoint(398, 150));
    drag(w.widget.get(), right, right + QPoint(50, 0));
    QCOMPARE(w.widget->geometry(), kStart);
}

void tst_FramelessHelper::resizeEdges_data()
{
    QTest::addColumn<QPoint>("pressLocal");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");

    // Frame 100..499 x 100..399; the dragged side lands on the mouse.
    QTest::newRow("right") << QPoint(398, 150) << QPoint(50, 0) << QRect(QPoint(100, 100), QPoint(548, 399));
    // The press is at screen x 105 and the mouse ends at 75, so the left side becomes 75. The
    // window grows by 25 and not by 30, as the distance between the press and the edge is not
    // kept.
    QTest::newRow("left") << QPoint(5, 150) << QPoint(-30, 0) << QRect(QPoint(75, 100), QPoint(499, 399));
    QTest::newRow("bottom") << QPoint(200, 298) << QPoint(0, 20) << QRect(QPoint(100, 100), QPoint(499, 418));
    QTest::newRow("top") << QPoint(200, 2) << QPoint(0, -20) << QRect(QPoint(100, 82), QPoint(499, 399));
    QTest::newRow("bottom-right") << QPoint(398, 298) << QPoint(10, 10) << QRect(QPoint(100, 100), QPoint(508, 408));
    // Both sides of a corner move: 102 - 10 = 92 in each direction, while the right and bottom
    // sides stay at 499 and 399.
    QTest::newRow("top-left") << QPoint(2, 2) << QPoint(-10, -10) << QRect(QPoint(92, 92), QPoint(499, 399));
}

void tst_FramelessHelper::resizeEdges()
{
    QFETCH(QPoint, pressLocal);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);
    Window w;
    const QPoint from = w.widget->mapToGlobal(pressLocal);
    drag(w.widget.get(), from, from + delta);
    QCOMPARE(w.widget->geometry(), expected);
}

// With a minimum of 200 x 150 each of these moves asks for too little. Dragging the right edge to
// 250 would leave 250 - 100 + 1 = 151 columns, and the left edge to 400 would leave 100. The last
// row pulls the right edge past the left one, to 20.
void tst_FramelessHelper::minimumSizeKeepsDraggedSide_data()
{
    QTest::addColumn<QPoint>("pressLocal");
    QTest::addColumn<QPoint>("to");

    QTest::newRow("right edge leftwards") << QPoint(398, 150) << QPoint(250, 250);
    QTest::newRow("left edge rightwards") << QPoint(2, 150) << QPoint(400, 250);
    QTest::newRow("bottom edge upwards") << QPoint(200, 298) << QPoint(300, 200);
    QTest::newRow("top edge downwards") << QPoint(200, 2) << QPoint(300, 300);
    QTest::newRow("right edge inside out") << QPoint(398, 150) << QPoint(20, 250);
}

void tst_FramelessHelper::minimumSizeKeepsDraggedSide()
{
    QFETCH(QPoint, pressLocal);
    QFETCH(QPoint, to);
    Window w;
    w.widget->setMinimumSize(200, 150);
    drag(w.widget.get(), w.widget->mapToGlobal(pressLocal), to);
    // A move that would go below the minimum is dropped as a whole: the side stays where it was
    // and is not set to the smallest size allowed.
    QCOMPARE(w.widget->geometry(), kStart);
}

void tst_FramelessHelper::restoreFromMaximised_data()
{
    QTest::addColumn<double>("ratio");
    QTest::newRow("80%") << 0.8;
    QTest::newRow("20%") << 0.2;
    QTest::newRow("50%") << 0.5;
}

// Dragging the title of a maximised window restores its old size and puts it under the mouse.
// Where it lands depends on how far along the title the press was.
void tst_FramelessHelper::restoreFromMaximised()
{
    QFETCH(double, ratio);
    Window w;
    w.widget->showMaximized();
    // Maximising can take effect some time after the call, so both the state and the wider
    // geometry are awaited before positions are taken from it.
    QTRY_VERIFY_WITH_TIMEOUT(w.widget->isMaximized(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(w.widget->width() > kStart.width(), 60000);
    const QRect maxRect = w.widget->frameGeometry();
    const int pressX = int(maxRect.width() * ratio);
    const QPoint from = maxRect.topLeft() + QPoint(pressX, 10);
    const QPoint to = from + QPoint(7, 60);

    mouseAt(w.widget.get(), QEvent::MouseButtonPress, from);
    mouseAt(w.widget.get(), QEvent::MouseMove, to);
    // The button is still held: this one move has to both restore the window and place it.
    QVERIFY(!w.widget->isMaximized());
    QCOMPARE(w.widget->size(), kStart.size());
    const int fromLeft = to.x() - w.widget->x();
    // Take a maximised width of 1000. A press at 800 keeps its distance of 200 to the right edge,
    // and one at 200 its distance of 200 to the left edge. A press at 500 keeps its share of the
    // width: half of 400, so 200 from the left.
    if (ratio >= 0.7)
        QCOMPARE(w.widget->x() + kStart.width() - to.x(), maxRect.width() - pressX);
    else if (ratio > 0.3)
        QCOMPARE(fromLeft, int(kStart.width() * (double(pressX) / maxRect.width())));
    else
        QCOMPARE(fromLeft, pressX);
    // The press was 10 below the top edge, and the restored window keeps that distance.
    QCOMPARE(to.y() - w.widget->y(), 10);
    mouseAt(w.widget.get(), QEvent::MouseButtonRelease, to);
}

// With this option a resize is drawn with a rubber band and the window itself changes at the
// release. The steps are sent one by one so that the band can be examined between them.
void tst_FramelessHelper::rubberBandOnResize()
{
    Window w;
    w.helper->setRubberBandOnResize(true);
    QVERIFY(w.helper->rubberBandOnResisze());
    FramelessWidgetData *data = w.helper->widgetData(w.widget.get());
    QVERIFY(data->rubberBand());

    const QPoint from = w.widget->mapToGlobal(QPoint(398, 150));
    mouseAt(w.widget.get(), QEvent::MouseButtonPress, from);
    QVERIFY(data->rubberBand()->isVisible());
    mouseAt(w.widget.get(), QEvent::MouseMove, from + QPoint(50, 0));
    // During the move the window stands still and just the band follows, here to 498 + 50 = 548.
    QCOMPARE(w.widget->geometry(), kStart);
    QCOMPARE(data->rubberBand()->geometry().right(), from.x() + 50);
    mouseAt(w.widget.get(), QEvent::MouseButtonRelease, from + QPoint(50, 0));
    QVERIFY(!data->rubberBand()->isVisible());
    QCOMPARE(w.widget->geometry(), QRect(QPoint(100, 100), QPoint(from.x() + 50, 399)));

    // A title drag moves the window at once: the band is only for resizing.
    const QPoint title = w.widget->mapToGlobal(QPoint(200, 10));
    drag(w.widget.get(), title, title + QPoint(10, 10));
    QCOMPARE(w.widget->pos(), QPoint(110, 110));

    w.helper->setRubberBandOnResize(false);
    // Switching the option off also removes the band, as no other option needs it.
    QVERIFY(!data->rubberBand());
}

// The same for moving: the band goes ahead to 100 + 30 and 100 + 20, and the window catches up at
// the release.
void tst_FramelessHelper::rubberBandOnMove()
{
    Window w;
    w.helper->setRubberBandOnMove(true);
    FramelessWidgetData *data = w.helper->widgetData(w.widget.get());
    const QPoint title = w.widget->mapToGlobal(QPoint(200, 10));
    mouseAt(w.widget.get(), QEvent::MouseButtonPress, title);
    mouseAt(w.widget.get(), QEvent::MouseMove, title + QPoint(30, 20));
    QCOMPARE(w.widget->geometry(), kStart);
    QCOMPARE(data->rubberBand()->pos(), QPoint(130, 120));
    mouseAt(w.widget.get(), QEvent::MouseButtonRelease, title + QPoint(30, 20));
    QCOMPARE(w.widget->geometry(), kStart.translated(30, 20));
}

// A complete drag in the title area with the right button has no effect, although the same path
// with the left one would move the window.
void tst_FramelessHelper::otherButtonsIgnored()
{
    Window w;
    const QPoint title = w.widget->mapToGlobal(QPoint(200, 10));
    mouseAt(w.widget.get(), QEvent::MouseButtonPress, title, Qt::RightButton);
    mouseAt(w.widget.get(), QEvent::MouseMove, title + QPoint(30, 20), Qt::RightButton);
    mouseAt(w.widget.get(), QEvent::MouseButtonRelease, title + QPoint(30, 20), Qt::RightButton);
    QCOMPARE(w.widget->geometry(), kStart);
}

void tst_FramelessHelper::cursorShapes_data()
{
    QTest::addColumn<QPoint>("local");
    QTest::addColumn<int>("shape");
    QTest::newRow("left") << QPoint(2, 150) << int(Qt::SizeHorCursor);
    QTest::newRow("right") << QPoint(398, 150) << int(Qt::SizeHorCursor);
    QTest::newRow("top") << QPoint(200, 2) << int(Qt::SizeVerCursor);
    // The two diagonal cursors go by corner pairs: one slants from top left to bottom right, the
    // other from top right to bottom left.
    QTest::newRow("top-left") << QPoint(2, 2) << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-right") << QPoint(398, 298) << int(Qt::SizeFDiagCursor);
    QTest::newRow("top-right") << QPoint(398, 2) << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-left") << QPoint(2, 298) << int(Qt::SizeBDiagCursor);
}

void tst_FramelessHelper::cursorShapes()
{
    QFETCH(QPoint, local);
    QFETCH(int, shape);
    Window w;
    hoverAt(w.widget.get(), w.widget->mapToGlobal(local));
    QCOMPARE(int(w.widget->cursor().shape()), shape);
    // Back in the middle the arrow has to return, or the resize cursor would stay over the
    // contents.
    hoverAt(w.widget.get(), w.widget->mapToGlobal(QPoint(200, 150)));
    QCOMPARE(w.widget->cursor().shape(), Qt::ArrowCursor);

    // The cursor also has to follow plain mouse moves. No press came before this one, so no drag
    // is under way and the geometry is not touched.
    mouseAt(w.widget.get(), QEvent::MouseMove, w.widget->mapToGlobal(local));
    QCOMPARE(int(w.widget->cursor().shape()), shape);
    // When the pointer leaves from an edge there is no further move to reset the shape, so the
    // leave event has to do it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w.widget.get(), &leave);
    QCOMPARE(w.widget->cursor().shape(), Qt::ArrowCursor);
}

void tst_FramelessHelper::titleHeightAndBorderWidth()
{
    Window w;
    FramelessWidgetData *data = w.helper->widgetData(w.widget.get());
    QCOMPARE(w.helper->titleHeight(), 30u);
    QCOMPARE(w.helper->borderWidth(), 5u);
    // Zero is refused for both values, and the window keeps 30 and 5.
    w.helper->setTitleHeight(0);
    w.helper->setBorderWidth(0);
    QCOMPARE(data->titleHeight(), 30);
    QCOMPARE(data->borderWidth(), 5);

    w.helper->setTitleHeight(40);
    w.helper->setBorderWidth(8);
    QCOMPARE(w.helper->titleHeight(), 40u);
    QCOMPARE(data->titleHeight(), 40);
    QCOMPARE(data->borderWidth(), 8);
    // Row 35 lies below the default title area of 30 but inside the new one of 40, so the window
    // moves only if the new height is in use.
    const QPoint title = w.widget->mapToGlobal(QPoint(200, 35));
    drag(w.widget.get(), title, title + QPoint(5, 5));
    QCOMPARE(w.widget->pos(), QPoint(105, 105));

    // The new values reached the window that was active when they were set. One activated later
    // starts with the defaults 30 and 5.
    QWidget later(nullptr, Qt::FramelessWindowHint);
    w.helper->activateOn(&later);
    QCOMPARE(w.helper->widgetData(&later)->titleHeight(), 30);
    QCOMPARE(w.helper->widgetData(&later)->borderWidth(), 5);
    // This widget is destroyed before the helper in w, so it is taken off first.
    w.helper->removeFrom(&later);
}

void tst_FramelessHelper::activateTwiceAndRemove()
{
    Window w;
    FramelessWidgetData *data = w.helper->widgetData(w.widget.get());
    // A second activation has to keep the existing data object, not replace it.
    w.helper->activateOn(w.widget.get());
    QVERIFY(w.helper->widgetData(w.widget.get()) == data);
    // Qt sends moves without a held button only to widgets with mouse tracking, and hover events
    // only with WA_Hover; the cursor shapes need them.
    QVERIFY(w.widget->hasMouseTracking());
    QVERIFY(w.widget->testAttribute(Qt::WA_Hover));

    w.helper->removeFrom(w.widget.get());
    QVERIFY(!w.helper->widgetData(w.widget.get()));
    const QPoint title = w.widget->mapToGlobal(QPoint(200, 10));
    drag(w.widget.get(), title, title + QPoint(50, 40));
    QCOMPARE(w.widget->geometry(), kStart);
    // The widget is no longer known to the helper at this point; removing it once more has to pass
    // quietly.
    w.helper->removeFrom(w.widget.get());
}

void tst_FramelessHelper::childWidgetKeepsItsSize()
{
    // A child has no normal geometry of its own; a move must not collapse it.
    QWidget host;
    host.setGeometry(kStart);
    auto *child = new QWidget(&host);
    child->setGeometry(10, 10, 120, 80);
    FramelessHelper helper;
    helper.activateOn(child);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Row 10 of the child is in the title area and clear of its border, so the drag moves it. Its
    // geometry counts from the parent: 10 + 15 = 25 across and 10 + 5 = 15 down, with the size
    // unchanged.
    const QPoint from = child->mapToGlobal(QPoint(50, 10));
    drag(child, from, from + QPoint(15, 5));
    QCOMPARE(child->geometry(), QRect(25, 15, 120, 80));
    helper.removeFrom(child);
}

QTEST_MAIN(tst_FramelessHelper)
#include "tst_framelesshelper.moc"
