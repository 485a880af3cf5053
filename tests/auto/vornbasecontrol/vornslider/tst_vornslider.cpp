/*
 * Tests the slider's mapping between handle position and value, its setters and its dragging. The
 * fixture shows a 110-pixel slider whose handle x runs from 0 to 100, so with the starting range
 * of 0 to 100 x and value are the same number. Mouse events are sent straight to a handle and
 * judged by where they fall on the bar; an accepted move changes the stored value and is reported
 * by sigValueChanged.
 */
#include "vornslider.h"
#include "vornsliderbar.h"
#include "vornslidercontrol.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

namespace {

// localPos is relative to target and is mapped to the screen at the time of the call, so the same
// localPos means another bar position once the handle has moved. A move names no button of its
// own; held ones are in buttons.
void send(QWidget *target, QEvent::Type type, const QPoint &localPos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, localPos, target->mapToGlobal(localPos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

struct Fixture
{
    Fixture()
    {
        slider.resize(110, 20);
        slider.show();
        exposed = QTest::qWaitForWindowExposed(&slider);
        bar = slider.findChild<VornSliderBar *>();
    }
    VornSliderControl *handle(int index) const { return slider.findChildren<VornSliderControl *>().at(index); }

    VornSlider slider;
    VornSliderBar *bar = nullptr;
    bool exposed = false;
};

} // namespace

class tst_VornSlider : public QObject
{
    Q_OBJECT
private slots:
    void mapping_data();
    void mapping();
    void setControlValueClampsAndReports();
    void sameValueMovesSilently();
    void dragMovesWithinTrack();
    void secondPressDuringDragIsIgnored();
    void badRangesRefused_data();
    void badRangesRefused();
    void unlaidSlider();
};

void tst_VornSlider::mapping_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("value");
    QTest::newRow("left end") << 0 << 0;
    QTest::newRow("before left") << -4 << 0;
    QTest::newRow("middle") << 50 << 50;
    QTest::newRow("truncates") << 33 << 33;
    QTest::newRow("right end") << 100 << 100;
    QTest::newRow("past right") << 105 << 100;
}

void tst_VornSlider::mapping()
{
    QFETCH(int, x);
    QFETCH(int, value);
    Fixture f;
    QVERIFY(f.exposed);
    QCOMPARE(f.bar->width(), 110);
    QCOMPARE(f.slider.height(), 20);
    QCOMPARE(f.bar->valueByX(x), value);
    QCOMPARE(f.bar->maxX(), 100);
    // Ten values now share a pixel: 500 lies at 500 * 100 / 1000 = 50, and x 33 gives 33 * 1000 /
    // 100 = 330.
    f.bar->setRange(0, 1000);
    QCOMPARE(f.bar->xByValue(500), 50);
    QCOMPARE(f.bar->valueByX(33), 330);
}

void tst_VornSlider::setControlValueClampsAndReports()
{
    Fixture f;
    QCOMPARE(f.slider.addControl(), 0);
    QCOMPARE(f.slider.addControl(), 1);
    // -1 is returned both for a handle whose value was never set and for an index that does not
    // exist.
    QCOMPARE(f.slider.getControlValue(0), -1);
    QCOMPARE(f.slider.getControlValue(2), -1);
    QSignalSpy spy(&f.slider, &VornSlider::sigValueChanged);
    f.slider.setControlValue(0, 150);
    QCOMPARE(f.handle(0)->x(), 100);
    QCOMPARE(f.slider.getControlValue(0), 100);
    f.slider.setControlValue(1, 50);
    QCOMPARE(f.handle(1)->x(), 50);
    f.slider.setControlValue(1, -20);
    QCOMPARE(f.handle(1)->x(), 0);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(0), (QVariantList{0, 100}));
    QCOMPARE(spy.at(1), (QVariantList{1, 50}));
    QCOMPARE(spy.at(2), (QVariantList{1, 0}));
    f.slider.setControlValue(5, 10);
    QCOMPARE(spy.count(), 3);
}

void tst_VornSlider::sameValueMovesSilently()
{
    Fixture f;
    f.slider.addControl();
    f.slider.setControlValue(0, 40);
    // Moves the widget without telling the slider. Setting the stored 40 again must put it back at
    // 40 but emit nothing, as the value did not change.
    f.handle(0)->move(7, 0);
    QSignalSpy spy(&f.slider, &VornSlider::sigValueChanged);
    f.slider.setControlValue(0, 40);
    QCOMPARE(f.handle(0)->x(), 40);
    QCOMPARE(spy.count(), 0);
}

void tst_VornSlider::dragMovesWithinTrack()
{
    Fixture f;
    f.slider.addControl();
    VornSliderControl *h = f.handle(0);
    QSignalSpy spy(&f.slider, &VornSlider::sigValueChanged);

    send(h, QEvent::MouseButtonPress, QPoint(3, 5), Qt::LeftButton);
    QCOMPARE(h->startDragX(), 3);
    send(h, QEvent::MouseMove, QPoint(53, 5), Qt::LeftButton); // bar x 53
    QCOMPARE(h->x(), 50);
    QCOMPARE(f.slider.getControlValue(0), 50);
    // Local x is 53 + 3 - 50 + 50 = 56 on a handle at 50, and the grab offset of 3 is taken off. A
    // position past the end is ignored, not clamped, so the handle stays at 50.
    send(h, QEvent::MouseMove, QPoint(53 + 3 - 50 + 50, 5), Qt::LeftButton); // bar x 106 -> 103 > 100
    QCOMPARE(h->x(), 50);
    send(h, QEvent::MouseMove, QPoint(53, 5), Qt::LeftButton); // bar x 103 -> 100
    QCOMPARE(h->x(), 100);
    QCOMPARE(f.slider.getControlValue(0), 100);
    send(h, QEvent::MouseMove, QPoint(30, 5), Qt::LeftButton); // bar x 130, ignored
    QCOMPARE(h->x(), 100);
    QCOMPARE(f.slider.getControlValue(0), 100);
    send(h, QEvent::MouseButtonRelease, QPoint(3, 5), Qt::NoButton);
    // Without the release this would move the handle to 100 - 50 - 3 = 47.
    send(h, QEvent::MouseMove, QPoint(-50, 5), Qt::LeftButton);
    QCOMPARE(h->x(), 100);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1), (QVariantList{0, 100}));
}

void tst_VornSlider::secondPressDuringDragIsIgnored()
{
    Fixture f;
    f.slider.addControl();
    f.slider.addControl();
    f.slider.setControlValue(1, 80);
    VornSliderControl *first = f.handle(0);
    VornSliderControl *second = f.handle(1);
    send(first, QEvent::MouseButtonPress, QPoint(0, 5), Qt::LeftButton);
    send(second, QEvent::MouseButtonPress, QPoint(0, 5), Qt::LeftButton);
    // The drag belongs to the first handle, though the event goes to the second: 80 - 60 = 20 on
    // the bar, with a grab offset of 0, moves the first one to 20.
    send(second, QEvent::MouseMove, QPoint(-60, 5), Qt::LeftButton); // bar x 20
    QCOMPARE(first->x(), 20);
    QCOMPARE(second->x(), 80);
    // The second handle's release does not end the first one's drag.
    send(second, QEvent::MouseButtonRelease, QPoint(0, 5), Qt::NoButton);
    send(first, QEvent::MouseMove, QPoint(10, 5), Qt::LeftButton); // bar x 30
    QCOMPARE(first->x(), 30);
}

void tst_VornSlider::badRangesRefused_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::newRow("equal") << 5 << 5;
    QTest::newRow("reversed") << 10 << 0;
}

void tst_VornSlider::badRangesRefused()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    VornSlider slider;
    // A range other than the starting one shows that a refused call keeps the previous range
    // instead of going back to the default.
    slider.setRange(-10, 10);
    slider.setRange(minimum, maximum);
    QCOMPARE(slider.minValue(), -10);
    QCOMPARE(slider.maxValue(), 10);
}

void tst_VornSlider::unlaidSlider()
{
    VornSlider slider;
    slider.addControl();
    // A bar without width has no track: the handle's x is -1 and valueByX() gives -1, yet the
    // value is stored and reported.
    slider.findChild<VornSliderBar *>()->resize(0, 20);
    QSignalSpy spy(&slider, &VornSlider::sigValueChanged);
    slider.setControlValue(0, 30);
    QCOMPARE(slider.findChild<VornSliderControl *>()->x(), -1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(slider.getControlValue(0), 30);
    QCOMPARE(slider.findChild<VornSliderBar *>()->valueByX(5), -1);
}

QTEST_MAIN(tst_VornSlider)
#include "tst_vornslider.moc"
