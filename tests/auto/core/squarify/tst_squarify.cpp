/*
 * Checks the treemap layout of Squarify::squarifyMath, which splits an area into rectangles sized
 * by the items' weights, reports each through a callback and returns them all. The inputs carry
 * their index as data, so a test can trace an output back to its weight even when the order
 * changes. Fixed tables pin exact coordinates, random inputs check the general properties of a
 * tiling, and the remaining tests cover unusable weights, weights too large for the area and
 * outputs kept between calls.
 */
#include "squarify/squarify.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>

using Rects = QVector<QRectF>;
// Lets a list of rectangles be a column of a test table, which stores its values through Qt's
// meta-type system.
Q_DECLARE_METATYPE(Rects)

namespace {

QVector<SquarifyInputItem> itemsOf(const QVector<double> &values)
{
    QVector<SquarifyInputItem> items;
    for (int i = 0; i < values.size(); ++i) {
        SquarifyInputItem item;
        item.value = values.at(i);
        // The index is the only link from an output back to its weight, since equal weights cannot
        // be told apart.
        item.data = i;
        items.append(item);
    }
    return items;
}

bool nearlyEqual(double a, double b, double tolerance = 1e-9)
{
    // The tolerance is relative for large numbers and absolute below 1: with the default, values
    // near 1000 may differ by 1e-6 and values near 0 by 1e-9. A NaN on either side compares as not
    // equal.
    return std::fabs(a - b) <= tolerance * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

QString describe(const QRectF &r)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class tst_Squarify : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void layout_data();
    void layout();
    void callbackSeesEachRectangleOnce();
    void secondCallKeepsEarlierOutputs();
    void copyKeepsCallback();
    void tilesTheArea_data();
    void tilesTheArea();
    void unusableWeightsGetNoRectangle_data();
    void unusableWeightsGetNoRectangle();
    void clipsToLayout();
    void manyItems();
};

void tst_Squarify::defaults()
{
    const SquarifyInputItem in;
    // The largest double marks a weight that was not set; the "not-set mark" row below shows that
    // such an item gets no rectangle.
    QCOMPARE(in.value, std::numeric_limits<double>::max());
    QVERIFY(!in.data.isValid());
    const SquarifyOutputItem out;
    QVERIFY(!out.data.isValid());
    QCOMPARE(out.rect, QRectF(0, 0, 0, 0));
}

// The column order holds, for each output position, the index of the input expected there, and
// rects holds its rectangle. Without scale a weight is an area as it stands; with scale the
// weights are stretched to fill the whole area.
void tst_Squarify::layout_data()
{
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<bool>("scale");
    QTest::addColumn<QVector<int>>("order");
    QTest::addColumn<Rects>("rects");

    // The weights add up to 24, the size of the area, so they fill it without scaling. The two
    // sixes form a column 12 / 4 = 3 wide. In the 3 by 4 rest, 4 and 3 share a band 7 / 3 high,
    // with widths 12 / 7 and 9 / 7, and 2, 2 and 1 share the last 5 / 3. The first two groups come
    // out in reverse input order, the last one does not.
    QTest::newRow("worked example")
        << QRectF(0, 0, 6, 4) << QVector<double>{6, 6, 4, 3, 2, 2, 1} << false
        << QVector<int>{1, 0, 3, 2, 4, 5, 6}
        << Rects{{0, 0, 3, 2},
                 {0, 2, 3, 2},
                 {33.0 / 7, 0, 9.0 / 7, 7.0 / 3},
                 {3, 0, 12.0 / 7, 7.0 / 3},
                 {3, 7.0 / 3, 1.2, 5.0 / 3},
                 {4.2, 7.0 / 3, 1.2, 5.0 / 3},
                 {5.4, 7.0 / 3, 0.6, 5.0 / 3}};
    // Scaling turns each weight of 1 into half of the 20 units, that is 10, which at a height of 2
    // is 5 wide.
    QTest::newRow("scaled pair") << QRectF(0, 0, 10, 2) << QVector<double>{1, 1} << true
                                 << QVector<int>{0, 1} << Rects{{0, 0, 5, 2}, {5, 0, 5, 2}};
    QTest::newRow("two columns") << QRectF(0, 0, 6, 4) << QVector<double>{12, 12} << false
                                 << QVector<int>{0, 1} << Rects{{0, 0, 3, 4}, {3, 0, 3, 4}};
    // Each weight becomes 8 of the 16 units, a band 4 wide and 2 high. The area's own origin is
    // added to the positions.
    QTest::newRow("offset square, band") << QRectF(10, 20, 4, 4) << QVector<double>{1, 1} << true
                                         << QVector<int>{0, 1}
                                         << Rects{{10, 20, 4, 2}, {10, 22, 4, 2}};
    // Unscaled weights may leave space free: the first two fill a band 1 high, the third one 0.5
    // high, and the rest of the height of 6 stays empty.
    QTest::newRow("tall, bands right to left") << QRectF(0, 0, 2, 6) << QVector<double>{1, 1, 1} << false
                                               << QVector<int>{1, 0, 2}
                                               << Rects{{1, 0, 1, 1}, {0, 0, 1, 1}, {0, 1, 2, 0.5}};
    QTest::newRow("no items") << QRectF(0, 0, 6, 4) << QVector<double>{} << true << QVector<int>{}
                              << Rects{};
    // An area with a zero or negative side gives no output and no callback, whatever the weights
    // are.
    QTest::newRow("zero width") << QRectF(0, 0, 0, 4) << QVector<double>{1, 2} << true
                                << QVector<int>{} << Rects{};
    QTest::newRow("zero height") << QRectF(0, 0, 6, 0) << QVector<double>{1, 2} << false
                                 << QVector<int>{} << Rects{};
    QTest::newRow("negative size") << QRectF(0, 0, -6, 4) << QVector<double>{1, 2} << true
                                   << QVector<int>{} << Rects{};
}

void tst_Squarify::layout()
{
    QFETCH(QRectF, area);
    QFETCH(QVector<double>, values);
    QFETCH(bool, scale);
    QFETCH(QVector<int>, order);
    QFETCH(Rects, rects);

    Squarify squarify;
    int calls = 0;
    const auto out = squarify.squarifyMath(area, itemsOf(values),
                                           [&calls](const QRectF &, const QVariant &) { ++calls; }, scale);
    // The sizes are compared first, because the loop below indexes order and rects by output
    // position.
    QCOMPARE(out.size(), rects.size());
    QCOMPARE(calls, rects.size());
    for (int i = 0; i < out.size(); ++i) {
        QCOMPARE(out.at(i).data.toInt(), order.at(i));
        const QRectF &got = out.at(i).rect;
        const QRectF &want = rects.at(i);
        QVERIFY2(nearlyEqual(got.x(), want.x()) && nearlyEqual(got.y(), want.y())
                     && nearlyEqual(got.width(), want.width()) && nearlyEqual(got.height(), want.height()),
                 qPrintable(QStringLiteral("item %1: %2, expected %3").arg(i).arg(describe(got), describe(want))));
    }
}

void tst_Squarify::callbackSeesEachRectangleOnce()
{
    Squarify squarify;
    QVector<QPair<QRectF, QVariant>> seen;
    const auto out = squarify.squarifyMath(
        QRectF(0, 0, 6, 4), itemsOf({6, 6, 4, 3, 2, 2, 1}),
        [&seen](const QRectF &rect, const QVariant &data) { seen.append({rect, data}); }, false);
    // The callback sees the same rectangles with the same data, in the same order as the returned
    // list.
    QCOMPARE(seen.size(), out.size());
    for (int i = 0; i < out.size(); ++i) {
        QCOMPARE(seen.at(i).first, out.at(i).rect);
        QCOMPARE(seen.at(i).second, out.at(i).data);
    }

    Squarify noCallback;
    // An empty callback is allowed; the outputs are still returned.
    QCOMPARE(noCallback.squarifyMath(QRectF(0, 0, 6, 4), itemsOf({1, 2}), {}, true).size(), 2);
}

// A Squarify object gathers its outputs over its calls: the second call returns the two rectangles
// of the first, then its own two. The callback hears only of the new ones, hence 2 calls but 4
// outputs. Use a fresh object where only one layout is wanted.
void tst_Squarify::secondCallKeepsEarlierOutputs()
{
    Squarify squarify;
    squarify.squarifyMath(QRectF(0, 0, 6, 4), itemsOf({12, 12}), {}, false);
    int calls = 0;
    const auto out = squarify.squarifyMath(QRectF(0, 0, 10, 2), itemsOf({1, 1}),
                                           [&calls](const QRectF &, const QVariant &) { ++calls; }, true);
    QCOMPARE(calls, 2);
    QCOMPARE(out.size(), 4);
    QCOMPARE(out.at(0).rect, QRectF(0, 0, 3, 4));
    QCOMPARE(out.at(3).rect, QRectF(5, 0, 5, 2));
}

void tst_Squarify::copyKeepsCallback()
{
    int calls = 0;
    Squarify first;
    first.squarifyMath(QRectF(0, 0, 1, 1), itemsOf({1}),
                       [&calls](const QRectF &, const QVariant &) { ++calls; }, true);
    QCOMPARE(calls, 1);
    Squarify copy(first);
    // The copy brings along the one output of the first object and adds its own, which makes 2;
    // the assigned object below does the same.
    QCOMPARE(copy.squarifyMath(QRectF(0, 0, 1, 1), itemsOf({1}), {}, true).size(), 2);
    Squarify assigned;
    assigned = first;
    QCOMPARE(assigned.squarifyMath(QRectF(0, 0, 1, 1), itemsOf({1}), {}, true).size(), 2);
    // Both later calls pass an empty callback, and the one given to the first object is not run
    // again for them.
    QCOMPARE(calls, 1);
}

void tst_Squarify::tilesTheArea_data()
{
    // The seed fixes the whole input, so a failing row can be run again with the same numbers.
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 40; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

// Random weights (sorted or not) in random rectangles: the rectangles lie inside
// the area, do not overlap, cover it, and each has its weight's share of it.
void tst_Squarify::tilesTheArea()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    const int count = 1 + random.bounded(60);
    QVector<double> values;
    // Seeds divisible by 3 draw only the weights 1, 2 and 3, which gives many ties; the others
    // spread from 0.01 to about 1000. Even seeds are then sorted in descending order, so seed 6
    // has sorted ties and seed 1 unsorted, widely spread weights.
    for (int i = 0; i < count; ++i)
        values.append(seed % 3 == 0 ? 1.0 + random.bounded(3) : 0.01 + random.bounded(1000.0));
    if (seed % 2 == 0)
        std::sort(values.begin(), values.end(), std::greater<double>());
    // The origin lies between -50 and 50 on both axes, so negative coordinates occur as well.
    const QRectF area(random.bounded(100.0) - 50, random.bounded(100.0) - 50, 1 + random.bounded(1000.0),
                      1 + random.bounded(1000.0));
    const double areaSize = area.width() * area.height();
    const double tolerance = 1e-7;

    Squarify squarify;
    const auto out = squarify.squarifyMath(area, itemsOf(values), {}, true);
    QCOMPARE(out.size(), count);

    double sumValues = 0;
    for (double v : values)
        sumValues += v;
    double covered = 0;
    QVector<bool> placed(count, false);
    for (const auto &item : out) {
        const QRectF &r = item.rect;
        const int index = item.data.toInt();
        // No index may come twice. As there are as many outputs as inputs, each input has then
        // been placed exactly once.
        QVERIFY(!placed.at(index));
        placed[index] = true;
        QVERIFY2(r.width() >= 0 && r.height() >= 0, qPrintable(describe(r)));
        // Lengths are compared with a margin taken from the longer side, areas with one taken from
        // the whole area, so that rounding weighs the same in small and large layouts.
        const double eps = tolerance * std::max(area.width(), area.height());
        QVERIFY2(r.left() >= area.left() - eps && r.top() >= area.top() - eps
                     && r.right() <= area.right() + eps && r.bottom() <= area.bottom() + eps,
                 qPrintable(describe(r)));
        // A weight of 2 in a sum of 8 must get a quarter of the area.
        const double share = values.at(index) / sumValues * areaSize;
        QVERIFY2(std::fabs(r.width() * r.height() - share) <= tolerance * areaSize,
                 qPrintable(QStringLiteral("item %1: area %2, expected %3")
                                .arg(index).arg(r.width() * r.height()).arg(share)));
        covered += r.width() * r.height();
    }
    // The full sum proves a tiling only together with the other checks: rectangles inside the area
    // that do not overlap and add up to its size leave no gap.
    QVERIFY(std::fabs(covered - areaSize) <= tolerance * areaSize);
    for (int i = 0; i < out.size(); ++i) {
        for (int j = i + 1; j < out.size(); ++j) {
            // Disjoint rectangles intersect in an empty one of size 0; neighbours may share a
            // sliver from rounding, which the tolerance lets pass.
            const QRectF overlap = out.at(i).rect.intersected(out.at(j).rect);
            QVERIFY2(overlap.width() * overlap.height() <= tolerance * areaSize,
                     qPrintable(describe(out.at(i).rect) + QLatin1Char(' ') + describe(out.at(j).rect)));
        }
    }
}

// The column placed lists, in ascending order, the indices of the weights that are finite,
// positive and not the not-set mark. The others are skipped without disturbing their neighbours.
void tst_Squarify::unusableWeightsGetNoRectangle_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QVector<int>>("placed");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double notSet = std::numeric_limits<double>::max();
    QTest::newRow("zero first") << QVector<double>{0, 3, 1} << QVector<int>{1, 2};
    QTest::newRow("zero last") << QVector<double>{3, 1, 0} << QVector<int>{0, 1};
    QTest::newRow("negative") << QVector<double>{3, -5, 1} << QVector<int>{0, 2};
    QTest::newRow("nan and inf") << QVector<double>{nan, 3, inf, 1, -inf} << QVector<int>{1, 3};
    QTest::newRow("not-set mark") << QVector<double>{notSet, 2, 2} << QVector<int>{1, 2};
    QTest::newRow("all zero") << QVector<double>{0, 0} << QVector<int>{};
    // The plain sum is 0, yet the second item is usable: the negative weight must not enter the
    // sum that the scaling divides by.
    QTest::newRow("sum zero") << QVector<double>{-1, 1} << QVector<int>{1};
}

void tst_Squarify::unusableWeightsGetNoRectangle()
{
    QFETCH(QVector<double>, values);
    QFETCH(QVector<int>, placed);
    const QRectF area(0, 0, 6, 4);
    for (bool scale : {true, false}) {
        Squarify squarify;
        const auto out = squarify.squarifyMath(area, itemsOf(values), {}, scale);
        QVector<int> indices;
        double covered = 0;
        for (const auto &item : out) {
            indices.append(item.data.toInt());
            QVERIFY(std::isfinite(item.rect.width()) && std::isfinite(item.rect.height()));
            QVERIFY(item.rect.width() >= 0 && item.rect.height() >= 0);
            covered += item.rect.width() * item.rect.height();
        }
        // Outputs may come in another order than the inputs, so the indices are sorted before they
        // are compared.
        std::sort(indices.begin(), indices.end());
        QCOMPARE(indices, placed);
        // Only scaled weights fill the 6 by 4 area. Unscaled ones cover just their own sum, for
        // example 4 for the weights 3 and 1. With nothing placed there is nothing to cover.
        if (scale && !placed.isEmpty())
            QVERIFY(nearlyEqual(covered, 24.0, 1e-9));
    }
}

void tst_Squarify::clipsToLayout()
{
    // Weights far above the area: rows overshoot and are cut at the edge.
    Squarify squarify;
    const QRectF area(0, 0, 6, 4);
    // At the full height of 4 a weight of 30 would need a width of 7.5, but the area is only 6
    // wide.
    const auto out = squarify.squarifyMath(area, itemsOf({30, 30}), {}, false);
    QVERIFY(!out.isEmpty());
    for (const auto &item : out) {
        // An item for which no room is left may come back with an empty rectangle, so that counts
        // as inside too.
        QVERIFY2(area.contains(item.rect) || item.rect.isEmpty(), qPrintable(describe(item.rect)));
        QVERIFY(item.rect.width() >= 0 && item.rect.height() >= 0);
    }
}

// Small shares must not get lost among many items. The weights 20000 down to 1 add up to
// 200010000, so the last one gets only about 0.01 of the 2073600 units, and it still has to appear
// in the output.
void tst_Squarify::manyItems()
{
    QVector<double> values;
    for (int i = 0; i < 20000; ++i)
        values.append(20000 - i);
    Squarify squarify;
    const auto out = squarify.squarifyMath(QRectF(0, 0, 1920, 1080), itemsOf(values), {}, true);
    QCOMPARE(out.size(), values.size());
}

QTEST_APPLESS_MAIN(tst_Squarify)

#include "tst_squarify.moc"
