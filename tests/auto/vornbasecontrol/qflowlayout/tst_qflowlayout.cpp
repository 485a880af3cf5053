/*
 * Checks how QFlowLayout fills rows from left to right and wraps, which spacing it falls back to,
 * and who owns an item after its removal. Box reports a fixed size, so each position can be worked
 * out by hand. The tests call setGeometry() or pass true for the relayout argument and read the
 * positions at once, without showing a window.
 */
#include "qflowlayout.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QtTest>

namespace {

// Hint and minimum are the same, so sizeHint() and minimumSize() of the layout rest on the same
// numbers.
class Box : public QWidget
{
public:
    Box(int w, int h, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_hint(w, h)
    {
    }
    QSize sizeHint() const override { return m_hint; }
    QSize minimumSizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

} // namespace

class tst_QFlowLayout : public QObject
{
    Q_OBJECT
private slots:
    void wrapsIntoRows_data();
    void wrapsIntoRows();
    void heightForWidthOfEmptyLayout();
    void removeAllKeepsItems_data();
    void removeAllKeepsItems();
    void outOfRangeAccess();
    void spacingFallsBackToParentOrItemStyle();
    void addAndRemoveListsRelayout();
    void minimumSizeAddsTwiceTheMargin();
};

void tst_QFlowLayout::wrapsIntoRows_data()
{
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("width");
    QTest::addColumn<QVector<QSize>>("hints");
    QTest::addColumn<QVector<QPoint>>("positions");
    QTest::addColumn<int>("neededHeight");

    // Effective width 90 holds two 40-wide items with a gap of 5 (40+5+40 = 85).
    QTest::newRow("two per row")
            << 5 << 5 << 100 << QVector<QSize>{{40, 20}, {40, 30}, {40, 20}}
            << QVector<QPoint>{{5, 5}, {50, 5}, {5, 40}} << 5 + 30 + 5 + 20 + 5;
    // 50 + 50 = 100 fits into 101. The third box would need 150 and goes to y = 10.
    QTest::newRow("zero spacing packs edge to edge")
            << 0 << 0 << 101 << QVector<QSize>{{50, 10}, {50, 10}, {50, 10}}
            << QVector<QPoint>{{0, 0}, {50, 0}, {0, 10}} << 20;
    // The box of 150 exceeds the width of 100 and gets a row to itself: 10 + 4 = 14, then 14 + 12
    // + 4 = 30, and 30 + 10 = 40 in all.
    QTest::newRow("too wide item stands alone")
            << 0 << 4 << 100 << QVector<QSize>{{20, 10}, {150, 12}, {20, 10}}
            << QVector<QPoint>{{0, 0}, {0, 14}, {0, 30}} << 40;
    // An item that opens a row stays there however wide it is, so no empty row comes before it and
    // the next starts at 12 + 4 = 16.
    QTest::newRow("first too wide item does not wrap")
            << 0 << 4 << 100 << QVector<QSize>{{150, 12}, {20, 10}}
            << QVector<QPoint>{{0, 0}, {0, 16}} << 26;
}

void tst_QFlowLayout::wrapsIntoRows()
{
    QFETCH(int, margin);
    QFETCH(int, spacing);
    QFETCH(int, width);
    QFETCH(QVector<QSize>, hints);
    QFETCH(QVector<QPoint>, positions);
    QFETCH(int, neededHeight);

    QWidget host;
    auto *layout = new QFlowLayout(&host, margin, spacing, spacing);
    QVector<Box *> boxes;
    for (const QSize &hint : hints) {
        auto *box = new Box(hint.width(), hint.height());
        layout->addWidget(box);
        boxes.append(box);
    }
    // The height of 500 exceeds what each row needs; only the width decides where items wrap.
    layout->setGeometry(QRect(0, 0, width, 500));
    for (int i = 0; i < boxes.size(); ++i) {
        QCOMPARE(boxes[i]->geometry(), QRect(positions[i], hints[i]));
    }
    QCOMPARE(layout->heightForWidth(width), neededHeight);
    QVERIFY(layout->hasHeightForWidth());
    QCOMPARE(layout->expandingDirections(), Qt::Orientations());
}

void tst_QFlowLayout::heightForWidthOfEmptyLayout()
{
    QFlowLayout layout;
    layout.setContentsMargins(3, 7, 3, 11);
    // Without items just the top and bottom margins count: 7 + 11 = 18.
    QCOMPARE(layout.heightForWidth(200), 18);
}

void tst_QFlowLayout::removeAllKeepsItems_data()
{
    QTest::addColumn<bool>("relayout");
    QTest::newRow("without relayout") << false;
    QTest::newRow("with relayout") << true;
}

void tst_QFlowLayout::removeAllKeepsItems()
{
    QFETCH(bool, relayout);
    QWidget host;
    auto *layout = new QFlowLayout(&host, 0, 0, 0);
    auto *a = new Box(30, 10);
    auto *b = new Box(30, 10);
    layout->addWidget(a);
    layout->addWidget(b);
    layout->setGeometry(QRect(0, 0, 100, 100));
    // Fetched before removeAll(), since the layout no longer gives them out afterwards.
    QLayoutItem *itemA = layout->itemAt(0);
    QLayoutItem *itemB = layout->itemAt(1);
    const QRect before = b->geometry();

    layout->removeAll(relayout);
    QCOMPARE(layout->count(), 0);
    QCOMPARE(b->geometry(), before);
    // Ownership went back to the caller: the items must still be alive.
    QCOMPARE(itemA->widget(), a);
    QCOMPARE(itemB->widget(), b);
    // Deletes the layout items alone; the boxes are children of host and go with it.
    delete itemA;
    delete itemB;
}

void tst_QFlowLayout::outOfRangeAccess()
{
    QWidget host;
    auto *layout = new QFlowLayout(&host, 0, 0, 0);
    layout->addWidget(new Box(10, 10));
    // An index outside the range gives null and, for takeAt(), leaves the count as it was.
    QCOMPARE(layout->itemAt(-1), nullptr);
    QCOMPARE(layout->itemAt(1), nullptr);
    QCOMPARE(layout->takeAt(-1), nullptr);
    QCOMPARE(layout->takeAt(1), nullptr);
    QCOMPARE(layout->count(), 1);
    QLayoutItem *taken = layout->takeAt(0);
    QVERIFY(taken);
    QCOMPARE(layout->count(), 0);
    delete taken;
}

void tst_QFlowLayout::spacingFallsBackToParentOrItemStyle()
{
    QWidget host;
    auto *layout = new QFlowLayout(&host);
    // No spacing was given, so the parent's style supplies it.
    QCOMPARE(layout->horizontalSpacing(),
             host.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &host));
    QCOMPARE(layout->verticalSpacing(),
             host.style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &host));

    QWidget holder;
    QFlowLayout orphan;
    // With neither a spacing nor a parent to ask, the layout reports -1 and takes the gap between
    // two items from the item's own style.
    QCOMPARE(orphan.horizontalSpacing(), -1);
    auto *a = new Box(20, 10, &holder);
    auto *b = new Box(20, 10, &holder);
    orphan.addWidget(a);
    orphan.addWidget(b);
    orphan.setGeometry(QRect(0, 0, 200, 50));
    const int gap = a->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
    QCOMPARE(b->x(), 20 + gap);
}

void tst_QFlowLayout::addAndRemoveListsRelayout()
{
    QWidget host;
    auto *layout = new QFlowLayout(&host, 0, 2, 2);
    // Gives the layout the rectangle in which the later relayouts place the items.
    layout->setGeometry(QRect(0, 0, 100, 100));
    auto *a = new Box(30, 10, &host);
    auto *b = new Box(30, 10, &host);
    auto *c = new Box(30, 10, &host);
    QList<QLayoutItem *> items{new QWidgetItem(a), new QWidgetItem(b), new QWidgetItem(c)};
    layout->addItems(items, true);
    QCOMPARE(layout->count(), 3);
    // Two boxes and two gaps come before the third: 2 * (30 + 2) = 64. Once the first is removed
    // it moves to 32.
    QCOMPARE(c->pos(), QPoint(64, 0));

    layout->removeItems({items[0]}, true);
    QCOMPARE(layout->count(), 2);
    QCOMPARE(b->pos(), QPoint(0, 0));
    QCOMPARE(c->pos(), QPoint(32, 0));
    // removeItems() does not delete what it takes out, so the test must.
    delete items[0];

    // An item the layout does not hold is ignored, even with a relayout asked for.
    QWidgetItem stranger(a);
    layout->remove(&stranger, true);
    QCOMPARE(layout->count(), 2);
}

void tst_QFlowLayout::minimumSizeAddsTwiceTheMargin()
{
    QWidget host;
    auto *layout = new QFlowLayout(&host, 4, 0, 0);
    layout->addWidget(new Box(30, 10));
    layout->addWidget(new Box(20, 25));
    // The largest width and the largest height count, not a sum, each with twice the margin: 30 +
    // 8 = 38 and 25 + 8 = 33.
    QCOMPARE(layout->minimumSize(), QSize(38, 33));
    QCOMPARE(layout->sizeHint(), layout->minimumSize());
}

QTEST_MAIN(tst_QFlowLayout)
#include "tst_qflowlayout.moc"
