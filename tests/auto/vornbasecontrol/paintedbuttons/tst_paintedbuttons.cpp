/*
 * Checks several small painted widgets by drawing them into images and by sending them events,
 * without showing a window. Solid pictures and strong colours tell which state was painted, so a
 * few sample pixels are enough. Enter, Leave and some mouse events are delivered directly, which
 * also reaches disabled widgets. The sample positions depend on the sizes set in each test and on
 * 16 pixel pictures, so these have to change together. The colour picker is tested through a
 * subclass that gives a prepared answer.
 */
#include "colorwidget.h"
#include "expandwidget.h"
#include "morebutton.h"
#include "pushbuttonwithimgtext.h"
#include "vornfilterbutton.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// One flat colour, so a single pixel inside the picture identifies it. The default side of 16 is
// built into the sample positions of the button tests.
QImage filled(const QColor &colour, int side = 16)
{
    QImage img(side, side, QImage::Format_ARGB32);
    img.fill(colour);
    return img;
}

// Each channel must differ by less than 40, and alpha is ignored. Against pure red, a red value of
// 216 matches and 215 does not.
bool near(QRgb pixel, const QColor &colour)
{
    return qAbs(qRed(pixel) - colour.red()) < 40 && qAbs(qGreen(pixel) - colour.green()) < 40
            && qAbs(qBlue(pixel) - colour.blue()) < 40;
}

bool anyPixel(const QImage &img, const QRect &area, const QColor &colour)
{
    // Clipping keeps pixel() inside the image. The loops use <= because bottom() and right() of a
    // QRect are the last row and column inside it.
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (near(img.pixel(x, y), colour))
                return true;
    return false;
}

// Answers the colour question from a preset value, so the test runs without a user, and counts how
// often it was asked.
class ScriptedColorWidget : public ColorWidget
{
public:
    using ColorWidget::ColorWidget;
    // Invalid until it is set, and an invalid colour plays the part of a cancelled choice.
    QColor answer;
    int asked = 0;

protected:
    QColor askColor(const QColor &) override
    {
        ++asked;
        return answer;
    }
};

} // namespace

class tst_PaintedButtons : public QObject
{
    Q_OBJECT
private slots:
    void normalLookInEveryState_data();
    void normalLookInEveryState();
    void disabledIgnoresHoverAndPaintsDisabledLook();
    void pictureFollowsElidedText();
    void pressTogglesOwnCheckedState_data();
    void pressTogglesOwnCheckedState();
    void styleSheetPropertiesReachMembers();
    void moreButtonTriangleAndBackground_data();
    void moreButtonTriangleAndBackground();
    void moreButtonWithoutText();
    void colorWidgetPicksColour_data();
    void colorWidgetPicksColour();
    void expandWidgetForwardsToggle();
    void filterButtonClicksOnRelease();
};

void tst_PaintedButtons::normalLookInEveryState_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("normal") << "normal";
    QTest::newRow("hover") << "hover";
    QTest::newRow("clicked") << "clicked";
    QTest::newRow("disabled") << "disabled";
}

void tst_PaintedButtons::normalLookInEveryState()
{
    QFETCH(QString, state);
    PushButtonWithImgText button;
    button.resize(120, 30);
    button.setTextEx(QStringLiteral("WWWW"));
    // Only the normal picture and colour are set, so the hover, clicked and disabled states have
    // to fall back to them.
    button.setnormalImg(filled(Qt::red));
    button.setnormalClrClr(Qt::blue);
    if (state == QLatin1String("hover")) {
        // No real pointer is involved, so the event is sent by hand to put the button into its
        // hover state.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(&button, &enter);
    } else if (state == QLatin1String("clicked")) {
        button.setCheckedEx(true);
    } else if (state == QLatin1String("disabled")) {
        button.setEnabled(false);
    }
    const QImage img = button.grab().toImage();
    // Position 0: picture at the left edge, vertically centred.
    QVERIFY(near(img.pixel(8, 15), Qt::red));
    // A 16 high picture centred in 30 rows starts at (30 - 16) / 2 = 7 and covers rows 7 to 22.
    // Row 15 is therefore inside it and row 3 above it.
    QVERIFY(!near(img.pixel(8, 3), Qt::red));
    // The text is looked for from x 27, clear of the 16 wide picture, up to the right edge at 27 +
    // 93 = 120.
    QVERIFY(anyPixel(img, QRect(27, 0, 93, 30), Qt::blue));
}

void tst_PaintedButtons::disabledIgnoresHoverAndPaintsDisabledLook()
{
    PushButtonWithImgText button;
    button.resize(120, 30);
    button.setTextEx(QStringLiteral("WWWW"));
    // The order is disabled, normal, hover, clicked, and setClr() takes its colours in the same
    // order. A different value for each state shows which one was painted.
    button.setImg(filled(Qt::green), filled(Qt::red), filled(Qt::yellow), filled(Qt::cyan));
    button.setClr(Qt::magenta, Qt::blue, Qt::darkYellow, Qt::darkCyan);
    // Disabling comes before the Enter event, so the event reaches a button that must go on
    // showing its disabled look.
    button.setEnabled(false);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&button, &enter);
    const QImage img = button.grab().toImage();
    QVERIFY(near(img.pixel(8, 15), Qt::green));
    QVERIFY(anyPixel(img, QRect(27, 0, 93, 30), Qt::magenta));

    button.setEnabled(true);
    // Enter is sent again because the test expects hover from an event that arrives while the
    // button is enabled. Leave then has to bring back the normal picture.
    QCoreApplication::sendEvent(&button, &enter);
    QVERIFY(near(button.grab().toImage().pixel(8, 15), Qt::yellow));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    QVERIFY(near(button.grab().toImage().pixel(8, 15), Qt::red));
}

void tst_PaintedButtons::pictureFollowsElidedText()
{
    PushButtonWithImgText button;
    button.resize(100, 30);
    button.setTextImgPos(PushButtonWithImgText::ImgRight);
    // The caption must be wider than the 74 pixels available, or it would not be shortened and the
    // picture would not sit at this limit.
    button.setTextEx(QStringLiteral("a very long caption that cannot fit"));
    button.setnormalImg(filled(Qt::red));
    button.setnormalClrClr(Qt::blue);
    const QImage img = button.grab().toImage();
    // Available text width 100 - (10 + 16) = 74; the picture starts right there.
    QVERIFY(near(img.pixel(76, 15), Qt::red));
    // The picture covers x 74 to 89, so 76 and 88 lie just inside its two edges and 70 lies before
    // it.
    QVERIFY(near(img.pixel(88, 15), Qt::red));
    QVERIFY(!near(img.pixel(70, 15), Qt::red));
    // No text colour may appear from x 75 on, so the shortened caption cannot run under or past
    // the picture.
    QVERIFY(!anyPixel(img, QRect(75, 0, 25, 30), Qt::blue));
    QVERIFY(anyPixel(img, QRect(0, 0, 74, 30), Qt::blue));
}

void tst_PaintedButtons::pressTogglesOwnCheckedState_data()
{
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<QList<bool>>("emitted");
    QTest::addColumn<QList<bool>>("afterRelease");
    // A plain button reports true on each press and drops back to false on release. A checkable
    // one flips on each press and keeps the value, so three presses give true, false, true.
    QTest::newRow("plain") << false << QList<bool>{true, true, true} << QList<bool>{false, false, false};
    QTest::newRow("checkable") << true << QList<bool>{true, false, true} << QList<bool>{true, false, true};
}

void tst_PaintedButtons::pressTogglesOwnCheckedState()
{
    QFETCH(bool, checkable);
    QFETCH(QList<bool>, emitted);
    QFETCH(QList<bool>, afterRelease);
    PushButtonWithImgText button;
    button.resize(80, 24);
    button.setCheckableEx(checkable);
    button.setnormalImg(filled(Qt::red));
    button.setclickedImg(filled(Qt::green));
    QSignalSpy spy(&button, &PushButtonWithImgText::clickedEx);
    for (int i = 0; i < emitted.size(); ++i) {
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(40, 12));
        // Read between press and release, so the signal has to come from the press itself.
        QCOMPARE(spy.last().at(0).toBool(), emitted.at(i));
        // While the reported state is true, the clicked picture must show. In a button 24 high it
        // covers rows 4 to 19, so row 12 is inside it.
        if (emitted.at(i))
            QVERIFY(near(button.grab().toImage().pixel(8, 12), Qt::green));
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 12));
        QCOMPARE(button.isCheckedEx(), afterRelease.at(i));
    }
    // One signal for each press proves that the releases sent none.
    QCOMPARE(spy.count(), emitted.size());
}

void tst_PaintedButtons::styleSheetPropertiesReachMembers()
{
    PushButtonWithImgText button;
    // setProperty() returns true only for a declared property that accepts the value. A misspelt
    // name would create a dynamic property and return false.
    QVERIFY(button.setProperty("m_hoverClr", QColor(Qt::cyan)));
    QCOMPARE(button.gethoverClr(), QColor(Qt::cyan));
    QVERIFY(button.setProperty("m_clickedImg", filled(Qt::red, 4)));
    QCOMPARE(button.getclickedImg().size(), QSize(4, 4));
    // Goes the other way, from setter to property, so both directions are shown to use the same
    // member.
    button.setdisableClr(Qt::gray);
    QCOMPARE(button.property("m_disableClr").value<QColor>(), QColor(Qt::gray));

    MoreButton more(QStringLiteral("x"));
    // These defaults are also what the triangle test below expects: red on yellow when normal and
    // blue on green when checked.
    QCOMPARE(more.getnormalText(), QColor(Qt::red));
    QCOMPARE(more.getcheckText(), QColor(Qt::blue));
    QCOMPARE(more.getnormalBk(), QColor(Qt::yellow));
    QCOMPARE(more.getcheckBk(), QColor(Qt::green));
    QVERIFY(more.setProperty("checkBk_", QColor(Qt::black)));
    QCOMPARE(more.getcheckBk(), QColor(Qt::black));
}

void tst_PaintedButtons::moreButtonTriangleAndBackground_data()
{
    QTest::addColumn<bool>("checked");
    QTest::newRow("normal") << false;
    QTest::newRow("checked") << true;
}

void tst_PaintedButtons::moreButtonTriangleAndBackground()
{
    QFETCH(bool, checked);
    MoreButton button(QStringLiteral("更多"));
    button.setCheckable(true);
    button.setChecked(checked);
    button.resize(90, 22);
    const int w = button.fontMetrics().horizontalAdvance(QStringLiteral("更多"));
    const QColor pen = checked ? QColor(Qt::blue) : QColor(Qt::red);
    const QColor bk = checked ? QColor(Qt::green) : QColor(Qt::yellow);
    const QImage img = button.grab().toImage();
    // The triangle's top row, 22 / 2 - 2 = 9. The triangle points down to row 13.
    const int ay = 22 / 2 - 2;
    QVERIFY(near(img.pixel(1, 1), bk));
    // The background reaches x 81 but not x 86, so a strip at the right edge stays free of it.
    QVERIFY(near(img.pixel(90 - 9, 1), bk));
    QVERIFY(!near(img.pixel(90 - 4, 1), bk));
    // The top edge runs from w + 16 to w + 24 and the tip is at w + 20, four rows lower. For a
    // text 28 wide that is x 44 to 52 with the tip at (48, 13). The two negated checks lie 2
    // pixels outside each end.
    QVERIFY(near(img.pixel(w + 16, ay), pen));
    QVERIFY(near(img.pixel(w + 24, ay), pen));
    QVERIFY(near(img.pixel(w + 20, ay + 4), pen));
    QVERIFY(!near(img.pixel(w + 26, ay), pen));
    QVERIFY(!near(img.pixel(w + 14, ay), pen));
}

void tst_PaintedButtons::moreButtonWithoutText()
{
    MoreButton button;
    button.resize(40, 22);
    QImage img = button.grab().toImage();
    const int ay = 22 / 2 - 2;
    // Without text there is no yellow background, and the triangle is black and sits near the
    // right edge instead of after the text.
    QVERIFY(!near(img.pixel(2, 2), Qt::yellow));
    QVERIFY(near(img.pixel(36, ay), Qt::black));
    QVERIFY(!near(img.pixel(34, ay), Qt::black));

    // Setting a text later must bring the background back, so the choice cannot be made once in
    // the constructor.
    button.setText(QStringLiteral("A"));
    QCOMPARE(button.text(), QStringLiteral("A"));
    img = button.grab().toImage();
    QVERIFY(near(img.pixel(2, 2), Qt::yellow));
}

void tst_PaintedButtons::colorWidgetPicksColour_data()
{
    QTest::addColumn<QColor>("answer");
    QTest::addColumn<bool>("modifiable");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QColor>("result");
    QTest::newRow("accepted") << QColor(Qt::blue) << true << true << int(Qt::LeftButton) << 1 << QColor(Qt::blue);
    // The question is asked once, but an invalid answer leaves the old red. In the three rows
    // below, the question must not be asked at all.
    QTest::newRow("cancelled") << QColor() << true << true << int(Qt::LeftButton) << 1 << QColor(Qt::red);
    QTest::newRow("modification off") << QColor(Qt::blue) << false << true << int(Qt::LeftButton) << 0
                                      << QColor(Qt::red);
    QTest::newRow("disabled") << QColor(Qt::blue) << true << false << int(Qt::LeftButton) << 0 << QColor(Qt::red);
    QTest::newRow("right click") << QColor(Qt::blue) << true << true << int(Qt::RightButton) << 0 << QColor(Qt::red);
}

void tst_PaintedButtons::colorWidgetPicksColour()
{
    QFETCH(QColor, answer);
    QFETCH(bool, modifiable);
    QFETCH(bool, enabled);
    QFETCH(int, button);
    QFETCH(int, asked);
    QFETCH(QColor, result);
    ScriptedColorWidget swatch(Qt::red);
    QCOMPARE(swatch.size(), QSize(40, 20));
    swatch.answer = answer;
    // Modification is set for every row, so the result does not depend on the widget's default.
    swatch.setEnableModifyColor(modifiable);
    // Events reach a disabled widget only by direct delivery; the widget must still refuse.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), Qt::MouseButton(button), Qt::MouseButton(button),
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), Qt::MouseButton(button), Qt::NoButton,
                        Qt::NoModifier);
    swatch.setEnabled(enabled);
    QCoreApplication::sendEvent(&swatch, &press);
    QCoreApplication::sendEvent(&swatch, &release);
    // Counted over press and release together, so one full click may ask at most once.
    QCOMPARE(swatch.asked, asked);
    QCOMPARE(swatch.color(), result);
    // Enabled again before the grab, so that a disabled look cannot affect the colour at the
    // centre of the 40 by 20 swatch.
    swatch.setEnabled(true);
    QVERIFY(near(swatch.grab().toImage().pixel(20, 10), result));
}

void tst_PaintedButtons::expandWidgetForwardsToggle()
{
    ExpandWidget expand;
    // The name is given to the inner button, so it must be set before findChild() can look the
    // button up by it.
    expand.setBtnName(QStringLiteral("expandBtn"));
    expand.setBtnSize(16, 12);
    auto *button = expand.findChild<QPushButton *>(QStringLiteral("expandBtn"));
    QVERIFY(button);
    QVERIFY(button->isCheckable());
    QCOMPARE(button->size(), QSize(16, 12));
    // btnClicked is overloaded, so qOverload picks the version that carries the checked state.
    QSignalSpy spy(&expand, qOverload<bool>(&ExpandWidget::btnClicked));
    button->click();
    button->click();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    // The two clicks left the button unchecked, so this is a real change of state, yet it must not
    // be reported as a click.
    expand.setBtnChecked(true);
    QVERIFY(button->isChecked());
    QCOMPARE(spy.count(), 2);
}

void tst_PaintedButtons::filterButtonClicksOnRelease()
{
    VornFilterButton filter;
    QCOMPARE(filter.minimumHeight(), 20);
    QCOMPARE(filter.maximumHeight(), 20);
    auto *text = filter.findChild<QLabel *>(QStringLiteral("TextLabel"));
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("筛选"));
    QCOMPARE(filter.findChild<QLabel *>(QStringLiteral("ImgLabel"))->size(), QSize(20, 20));
    QSignalSpy spy(&filter, &VornFilterButton::sigClicked);
    // A release with no press before it is not a click. Only the press and release pair below
    // gives a signal.
    QTest::mouseRelease(&filter, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(spy.count(), 0);
    QTest::mousePress(&filter, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&filter, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(spy.count(), 1);
}

QTEST_MAIN(tst_PaintedButtons)
#include "tst_paintedbuttons.moc"
