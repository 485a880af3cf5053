/*
 * Checks how VornMainStyledWnd fills its style record and when it hands the record to the
 * controls. Values come in as Qt properties, from a style sheet's qproperty entries or from
 * setProperty(), and are read back through styles(). Hand-overs are seen as ViewStyles::initSyles
 * entries in OutsideCallLog, which all tests share and init() empties.
 */
#include "vornmainstyledwnd.h"

#include "outsidecalllog.h"
#include "viewstyles.h"
#include "StyleSheet/stylesheet.h"

#include <QtTest>

class tst_VornMainStyledWnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void newRecordIsEmpty();
    void styleSheetPropertyFillsItsField_data();
    void styleSheetPropertyFillsItsField();
    void propertyWritesItsOwnField_data();
    void propertyWritesItsOwnField();
    void handedOverAtFirstShowAndOnSkinChange();
};

namespace {
int handOvers()
{
    return OutsideCallLog::entries().count(QStringLiteral("ViewStyles::initSyles"));
}
} // namespace

void tst_VornMainStyledWnd::init()
{
    // The log outlives a single test; without this, handOvers() would also count the windows of
    // the tests before.
    OutsideCallLog::clear();
}

void tst_VornMainStyledWnd::newRecordIsEmpty()
{
    VornMainStyledWnd wnd;
    QVERIFY(!wnd.styles()->riseColor.isValid());
    QVERIFY(!wnd.styles()->lineColor.isValid());
    QVERIFY(wnd.styles()->filePixmap.isNull());
    QVERIFY(wnd.styles()->mouseDragPix.isNull());
}

void tst_VornMainStyledWnd::styleSheetPropertyFillsItsField_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QColor>("rise");
    QTest::newRow("entry") << "VornMainStyledWnd { qproperty-riseColor: #ff2020; }" << QColor(0xff, 0x20, 0x20);
    // A sheet that sets only another colour leaves riseColor invalid, so a field without an entry
    // can be told from one that was set.
    QTest::newRow("no entry") << "VornMainStyledWnd { qproperty-fallColor: #00ff00; }" << QColor();
}

void tst_VornMainStyledWnd::styleSheetPropertyFillsItsField()
{
    QFETCH(QString, sheet);
    QFETCH(QColor, rise);
    VornMainStyledWnd wnd;
    wnd.setStyleSheet(sheet);
    // Qt applies qproperty entries when it polishes the widget, which happens at the latest when
    // it is shown, so the record is read only after that.
    wnd.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wnd));
    QCOMPARE(wnd.styles()->riseColor, rise);
    // What the controls read is the window's record, published on the bus too.
    QCOMPARE(ViewStyles::styles(), wnd.styles());
    QCOMPARE(VornObject::getVornStyles(), wnd.styles());
}

void tst_VornMainStyledWnd::propertyWritesItsOwnField_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<int>("field");
    // The number is the field's place, counted from 1, in the colours array of
    // propertyWritesItsOwnField(). The two must be changed together.
    QTest::newRow("riseColor") << QByteArray("riseColor") << 1;
    QTest::newRow("plainColor") << QByteArray("plainColor") << 3;
    QTest::newRow("fallColor") << QByteArray("fallColor") << 2;
    QTest::newRow("clickableColor") << QByteArray("clickableColor") << 10;
    QTest::newRow("addStockTextClr") << QByteArray("addStockTextClr") << 17;
    QTest::newRow("lineColor") << QByteArray("lineColor") << 22;
}

void tst_VornMainStyledWnd::propertyWritesItsOwnField()
{
    QFETCH(QByteArray, property);
    QFETCH(int, field);
    VornMainStyledWnd wnd;
    const QColor colour(1, 2, 3);
    QVERIFY(wnd.setProperty(property.constData(), colour));
    QCOMPARE(wnd.property(property.constData()).value<QColor>(), colour);
    const VornStyles *s = wnd.styles();
    // The six null entries hold places 11 to 16, which have no colour to compare, so that the
    // later fields keep their numbers: addStockTextClr is 17 and lineColor 22.
    const QColor *colours[] = {&s->riseColor, &s->fallColor, &s->plainColor, &s->ratioRaiseColor, &s->ratioFallColor,
                               &s->normalColor, &s->gridLineColor, &s->fundRiseColor, &s->fundFallColor,
                               &s->clickableColor, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &s->addStockTextClr, &s->addStockBorderNormalClr, &s->addStockBorderHoverClr,
                               &s->addStockCrossNormalClr, &s->addStockCrossHoverClr, &s->lineColor};
    for (int i = 0; i < 22; ++i) {
        if (!colours[i])
            continue;
        // Works both ways: the named field must hold the colour and every other must not. For
        // clickableColor, field 10, only i = 9 may match, so a property that writes into a
        // neighbour's field, or into two, fails.
        QCOMPARE(*colours[i] == colour, i + 1 == field);
    }
}

void tst_VornMainStyledWnd::handedOverAtFirstShowAndOnSkinChange()
{
    VornMainStyledWnd wnd;
    // Building the window hands nothing over; the first show does. Hiding and showing again adds
    // nothing, while each of the two skin changes below adds exactly one.
    QCOMPARE(handOvers(), 0);
    wnd.show();
    QCOMPARE(handOvers(), 1);
    wnd.hide();
    wnd.show();
    QCOMPARE(handOvers(), 1);
    CStyleSheet::GetInstance()->SetStyle(CStyleSheet::EStyleSheet(1));
    QCOMPARE(handOvers(), 2);
    CStyleSheet::GetInstance()->SetStyle(CStyleSheet::EStyleSheet(0));
    QCOMPARE(handOvers(), 3);
}

QTEST_MAIN(tst_VornMainStyledWnd)
#include "tst_vornmainstyledwnd.moc"
