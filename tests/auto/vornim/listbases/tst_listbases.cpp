// List bases: the table model's cell convention, views on the bus, the disc.

#include "internalmsgobj.h"
#include "lists/basedataprovider.h"
#include "lists/baseitemdelegate.h"
#include "lists/imbaselistview.h"
#include "lists/imbasetabmodel.h"
#include "lists/imbasetabview.h"
#include "records/itemroles.h"

#include <QtTest>
#include <QPainter>

namespace {

// Two rows; records every role `value` is asked for.
class TwoRowTable : public Imx::ImBaseTabModel
{
public:
    // The row count is fixed for the life of the table; 0 gives the empty table of the "no rows"
    // case.
    explicit TwoRowTable(int rows)
        : m_rows(rows)
    {
    }
    // A cell has no children, so a valid parent gives 0, as Qt expects of a flat table.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }
    // Hands the request to the base class's cellData(), the code under test, which decides whether
    // value() is asked at all.
    QVariant data(const QModelIndex &index, int role) const override { return cellData(index, role); }
    // The role is noted before it is answered, so that roles without an answer show up in the list
    // too. Names come back as "row1" for row 1, the rest from the base class.
    QVariant value(int row, int role) const override
    {
        asked.append(role);
        if (role == Imx::DisplayNameRole)
            return QStringLiteral("row%1").arg(row);
        return ImBaseTabModel::value(row, role);
    }
    // Mutable because value() is const and still has to record its calls.
    mutable QList<int> asked;

private:
    int m_rows;
};

} // namespace

class TstListBases : public QObject
{
    Q_OBJECT

private slots:
    // The views register on the message bus in their constructors, so the bus set-up has to come
    // before the first test and its removal after the last.
    void initTestCase() { VornObject::init(); }
    void cleanupTestCase() { VornObject::unInit(); }
    void cellValue_data();
    void cellValue();
    void viewsJoinAndLeaveTheBus_data();
    void viewsJoinAndLeaveTheBus();
    void alignedRect_data();
    void alignedRect();
    void roundPixmap_data();
    void roundPixmap();
    void delegateFont();
};

void TstListBases::cellValue_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QList<int>>("asked");

    // Role 258 is the one that goes through the column map: column 0 leads to DisplayNameRole, so
    // value() is asked once, for 362, and the cell shows "row1".
    QTest::newRow("mapped column") << 2 << 0 << 258 << QVariant(QStringLiteral("row1")) << QList<int>{362};
    // Column 2 is not in the map; value() is still called, with -1, and the base class answers
    // with an invalid QVariant.
    QTest::newRow("unmapped column asks -1") << 2 << 2 << 258 << QVariant() << QList<int>{-1};
    // Asking data() for 362 directly is not the same as reaching it through the map: the cell
    // stays empty and value() is not called.
    QTest::newRow("other role never asks") << 2 << 0 << 362 << QVariant() << QList<int>{};
    QTest::newRow("display role never asks") << 2 << 0 << int(Qt::DisplayRole) << QVariant() << QList<int>{};
    QTest::newRow("no rows") << 0 << 0 << 258 << QVariant() << QList<int>{};
}

void TstListBases::cellValue()
{
    QFETCH(int, rows);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    QFETCH(QList<int>, asked);

    TwoRowTable table(rows);
    // Columns 0 and 1 are mapped; column 2 is left out for the unmapped case.
    table.setColumnRoleMap({{0, Imx::DisplayNameRole}, {1, Imx::UidRole}});
    // Without rows there is no valid index; build one as a view of an empty
    // table could still hold it.
    const QModelIndex index = rows > 0 ? table.index(1, column) : table.index(0, column);
    QCOMPARE(table.data(index, role), expected);
    QCOMPARE(table.asked, asked);
    // The qualified call goes past the override, so it tests the base class's own answer and adds
    // nothing to asked.
    QCOMPARE(table.ImBaseTabModel::value(0, Imx::DisplayNameRole), QVariant());
}

void TstListBases::viewsJoinAndLeaveTheBus_data()
{
    QTest::addColumn<bool>("table");
    QTest::newRow("list view") << false;
    QTest::newRow("table view") << true;
}

void TstListBases::viewsJoinAndLeaveTheBus()
{
    QFETCH(bool, table);
    const QString path = QStringLiteral("listbases/view");
    // Both pointers mean the same view: one to delete it as a widget, one to compare with what the
    // bus returns. They may hold different addresses, since the view has two bases.
    QWidget *view = nullptr;
    VornObject *member = nullptr;
    if (table) {
        auto *v = new Imx::ImBaseTabView(nullptr, path);
        view = v;
        member = v;
    } else {
        auto *v = new Imx::ImBaseListView(nullptr, path);
        view = v;
        member = v;
    }
    QCOMPARE(VornObject::m_sMsgBus->registered(path), member);
    QCOMPARE(member->getPath(), path);
    // The destructor takes the view off the bus. After this line member dangles, so the next check
    // compares with nullptr.
    delete view;
    QCOMPARE(VornObject::m_sMsgBus->registered(path), nullptr);

    Imx::BaseDataprovider provider(nullptr);
    // The full name with its namespace shows that the class has a meta object of its own and not
    // just its base's.
    QCOMPARE(provider.metaObject()->className(), "Imx::BaseDataprovider");
}

void TstListBases::alignedRect_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QRect>("expected");
    const QRect cell(10, 20, 100, 30);
    QTest::newRow("centre") << int(Qt::AlignCenter) << cell;
    // The margin comes off the side the text leans on: the cell keeps x 10 and its width drops
    // from 100 to 93. For left alignment x moves to 17, with the same width of 93.
    QTest::newRow("right") << int(Qt::AlignRight | Qt::AlignVCenter) << cell.adjusted(0, 0, -7, 0);
    QTest::newRow("left") << int(Qt::AlignLeft) << cell.adjusted(7, 0, 0, 0);
    // Without a horizontal flag the margin is not applied.
    QTest::newRow("top only") << int(Qt::AlignTop) << cell;
}

void TstListBases::alignedRect()
{
    QFETCH(int, alignment);
    QFETCH(QRect, expected);
    Imx::BaseItemDelegate delegate;
    delegate.setMargin(7);
    QCOMPARE(delegate.alignedRect(Qt::Alignment(alignment), QRect(10, 20, 100, 30)), expected);
}

void TstListBases::roundPixmap_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("radius");
    QTest::newRow("40 square, r 20") << QSize(40, 40) << 20;
    // The source is stretched to 40 by 40. Keeping its aspect ratio would give 40 by 10, which
    // centred in the square would leave the pixel at (20, 1) empty.
    QTest::newRow("wide source squeezed") << QSize(120, 30) << 20;
    QTest::newRow("small radius") << QSize(40, 40) << 6;
}

void TstListBases::roundPixmap()
{
    QFETCH(QSize, source);
    QFETCH(int, radius);
    // One opaque colour survives scaling unchanged, so differences in the result come from the
    // round mask alone.
    QImage solid(source, QImage::Format_ARGB32);
    solid.fill(QColor(10, 200, 30));
    const QImage disc = Imx::makeRoundPixmap(QPixmap::fromImage(solid), radius).toImage();
    const int side = 2 * radius;
    QCOMPARE(disc.size(), QSize(side, side));
    // The corners lie outside the disc and must be fully transparent, whatever the source was.
    for (const QPoint corner : {QPoint(0, 0), QPoint(side - 1, 0), QPoint(0, side - 1), QPoint(side - 1, side - 1)})
        QCOMPARE(qAlpha(disc.pixel(corner)), 0);
    const QRgb centre = disc.pixel(radius, radius);
    QCOMPARE(qAlpha(centre), 255);
    QCOMPARE(QColor(centre), QColor(10, 200, 30));
    // The source fills the whole square: the disc's edge midpoints are covered.
    QVERIFY(qAlpha(disc.pixel(radius, 1)) > 0);
    QVERIFY(qAlpha(disc.pixel(1, radius)) > 0);
}

void TstListBases::delegateFont()
{
    Imx::BaseItemDelegate delegate;
    // These are the defaults of a delegate nobody has configured. The font size is in pixels, so
    // it does not change with the screen's resolution.
    QCOMPARE(delegate.font().family(), QStringLiteral("Microsoft YaHei"));
    QCOMPARE(delegate.font().pixelSize(), 12);
    QCOMPARE(int(delegate.alignment()), int(Qt::AlignCenter));
}

// Views and pixmaps need a running QApplication, which this macro sets up.
QTEST_MAIN(TstListBases)
#include "tst_listbases.moc"
