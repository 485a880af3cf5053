// List delegates: pixels of rendered rows and cells, and what mouse events
// on row parts do. Rows are painted into QImages on a black background; the
// expected texts are drawn independently with the same font into the same
// rectangle and compared pixel for pixel.

#include "lists/delegates/checkboxdelegate.h"
#include "lists/delegates/checkcolumndelegate.h"
#include "lists/delegates/conversationitemdelegate.h"
#include "lists/delegates/customizedbuttondelegate.h"
#include "lists/delegates/datetimeitemdelegate.h"
#include "lists/delegates/diagnosticstocdelegate.h"
#include "lists/delegates/mailheaditemdelegate.h"
#include "lists/delegates/plaintextitemdelegate.h"
#include "lists/delegates/tagtreedelegate.h"
#include "datamgr/iminnerdatamgr.h"
#include "lists/imbasetabmodel.h"
#include "records/itemroles.h"
#include "vorncfg.h"

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace Imx;

namespace {

// Row size for the chat and tree tests. The badge positions are counted from its right and bottom
// edges.
const QSize kRowSize(300, 65);

// Sizes are in pixels, not points, so the expected text has the same height on screens of
// different resolution.
QFont pixelFont(const QString &family, int size)
{
    QFont font(family);
    font.setPixelSize(size);
    return font;
}

// Chat rows are white text on a dark list; table cells black text on white.
QImage render(QStyledItemDelegate &delegate, const QModelIndex &index, QSize size = kRowSize,
              const QColor &background = Qt::black)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without the fill, two renderings of the same row could
    // differ.
    image.fill(background);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), size);
    // Enabled and nothing else: no selection, focus or hover state gets into the picture.
    option.state = QStyle::State_Enabled;
    option.palette = QApplication::palette();
    delegate.paint(&painter, option, index);
    // The painter must let go of the image before it is returned and compared.
    painter.end();
    return image;
}

// The red disc of radius 7 and a white text centred in `box`.
QImage expectedBadge(const QPoint &centre, const QRect &box, const QFont &font, const QString &text, QSize size)
{
    // Has the size, format and background of render(), so that the same rectangle can be cut from
    // both images and compared.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    // The red pen counts too: its outline belongs to the disc's edge pixels.
    painter.setPen(Qt::red);
    painter.setBrush(Qt::red);
    painter.drawEllipse(centre, 7, 7);
    painter.setFont(font);
    // The text comes after the disc and with its own pen; in the other order the disc would cover
    // it.
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.end();
    return image;
}

// The caller gets an item without a parent; appendRow() hands it to the model, which deletes it.
// Uid and time are fixed, so two rows differ only in what a test sets on them.
QStandardItem *conversationItem(int unread, const QString &head = QString())
{
    auto *item = new QStandardItem;
    item->setData(unread, UnreadCountRole);
    item->setData(head, HeadIconRole);
    item->setData(QVariant::fromValue(quint64(42)), UidRole);
    item->setData(0xFFFFFFFFu, MsgTimeRole);
    return item;
}

// Views call it through the public base.
bool editorEvent(QAbstractItemDelegate &delegate, QEvent *event, QAbstractItemModel *model,
                 const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // The overrides may be protected in the concrete delegates, but the virtual call through
    // QAbstractItemDelegate still reaches them.
    return delegate.editorEvent(event, model, option, index);
}

QMouseEvent mouse(QEvent::Type type, const QPoint &pos)
{
    // The second button argument is the set still held after the event: empty for a release, the
    // left button for the other types.
    return QMouseEvent(type, pos, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                       Qt::NoModifier);
}

// A contacts table stand-in: names, uids and a tick per row.
class ContactsTable : public ImBaseTabModel
{
public:
    ContactsTable()
    {
        // Column 0 shows the tick and column 1 the head. cellData() turns a request for a cell's
        // value into one of these roles.
        setColumnRoleMap({{0, CheckedRole}, {1, HeadIconRole}});
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override { return cellData(index, role); }
    // Records the write and changes nothing: value() keeps reporting the old tick, so a test sees
    // exactly what the delegate wrote.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        writes.append({index.row(), role, value});
        return true;
    }
    QVariant value(int row, int role) const override
    {
        switch (role) {
        // QStringList::value() gives an empty string past the end, so a test may set fewer names
        // than there are rows.
        case DisplayNameRole: return names.value(row);
        // The uid gives away the source row: 1001 can only come from row 1.
        case UidRole: return QVariant::fromValue(quint64(1000 + row));
        // Row 1 is the one ticked row.
        case CheckedRole: return row == 1;
        case HeadIconRole: return QString();
        default: return QVariant();
        }
    }
    struct Write { int row; int role; QVariant value; };
    QList<Write> writes;
    QStringList names{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")};
};

} // namespace

// Tests build their own models and delegates. What they share is the temporary folder and the
// contact cache and edition singletons, which the test that changes them sets back at its end.
class TstListDelegates : public QObject
{
    Q_OBJECT

private slots:
    void conversationBadge_data();
    void conversationBadge();
    void treeBadgeHasNoCap_data();
    void treeBadgeHasNoCap();
    void customerSideNamesStaffWithTheirRole_data();
    void customerSideNamesStaffWithTheirRole();
    void headDisc_data();
    void headDisc();
    void dateCell_data();
    void dateCell();
    void conversationHeadClick_data();
    void conversationHeadClick();
    void mailHeadClickGoesThroughProxy();
    void mailHeadNameFallsBackToUid();
    void checkColumn_data();
    void checkColumn();
    void checkImages_data();
    void checkImages();
    void button_data();
    void button();
    void buttonLookChangesOnlyWellInside_data();
    void buttonLookChangesOnlyWellInside();
    void buttonCursorIsRestored();
    void treeGroupPress_data();
    void treeGroupPress();
    void tagTreeDoubleClick();

private:
    // Holds the head picture that headDisc() writes; the folder goes away with the test object.
    QTemporaryDir m_dir;
};

void TstListDelegates::conversationBadge_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one") << 1 << QStringLiteral("1");
    QTest::newRow("99") << 99 << QStringLiteral("99");
    // 99 is the last count shown as a number; from 100 on there are three dots.
    QTest::newRow("100") << 100 << QStringLiteral("...");
    QTest::newRow("12345") << 12345 << QStringLiteral("...");
    QTest::newRow("none") << 0 << QString();
}

void TstListDelegates::conversationBadge()
{
    QFETCH(int, count);
    QFETCH(QString, shown);
    QStandardItemModel model;
    model.appendRow(conversationItem(count));
    ConversationItemDelegate delegate;
    const QImage row = render(delegate, model.index(0, 0));
    const int right = kRowSize.width() - 1;
    const int bottom = kRowSize.height() - 1;
    // A QRect made from two points includes both. In the 300 by 65 row, right is 299 and bottom is
    // 64, so this is (274, 44) to (294, 62).
    const QRect badge(QPoint(right - 25, bottom - 20), QPoint(right - 5, bottom - 2));

    // With nothing unread the whole badge area must stay background, not just its centre.
    if (count == 0) {
        for (int y = badge.top(); y <= badge.bottom(); ++y)
            for (int x = badge.left(); x <= badge.right(); ++x)
                QCOMPARE(QColor(row.pixel(x, y)), QColor(Qt::black));
        return;
    }
    // Below the text the disc is plain red; the dots leave its centre red.
    QCOMPARE(QColor(row.pixel(right - 15, bottom - 4)), QColor(Qt::red));
    if (count > 99)
        QCOMPARE(QColor(row.pixel(right - 15, bottom - 10)), QColor(Qt::red));
    // The disc's centre is (284, 54) and its radius 7, so it reaches down to y 61 and the pixel
    // checked at y 60 is still inside.
    const QImage expected = expectedBadge(QPoint(right - 15, bottom - 10), badge,
                                          pixelFont(QStringLiteral("Microsoft YaHei"), 10), shown, kRowSize);
    // Limited to the badge, because the expected image has none of the row's other parts.
    QCOMPARE(row.copy(badge), expected.copy(badge));
}

void TstListDelegates::treeBadgeHasNoCap_data()
{
    // The row's badge turns 100 into dots; the tree writes the number out. 7 checks the plain case
    // with the same geometry.
    QTest::addColumn<int>("count");
    QTest::newRow("100") << 100;
    QTest::newRow("7") << 7;
}

void TstListDelegates::treeBadgeHasNoCap()
{
    QFETCH(int, count);
    QStandardItemModel model;
    auto *group = new QStandardItem;
    group->setData(QStringLiteral("产品"), ProductNameRole);
    model.appendRow(group);
    // The tree delegate draws a badge on customer rows, so the item has to sit below a group.
    group->appendRow(conversationItem(count));
    DiagnosticstocDelegate delegate;
    // The inner index is the group, the outer one its first child.
    const QImage row = render(delegate, model.index(0, 0, model.index(0, 0)));
    const int right = kRowSize.width() - 1;
    const int bottom = kRowSize.height() - 1;
    // The text box is (277, 49) to (289, 59), while the disc's centre is (282, 54): the text is
    // centred in the box, one pixel right of the disc's centre.
    const QRect box(QPoint(right - 22, bottom - 15), QPoint(right - 10, bottom - 5));
    const QImage expected = expectedBadge(QPoint(right - 17, bottom - 10), box,
                                          pixelFont(QStringLiteral("SimSun"), 12), QString::number(count), kRowSize);
    QCOMPARE(row.copy(box), expected.copy(box));
    // This point at y 48 lies just above the text box but 6 px from the disc's centre, so it shows
    // the disc where no text can hide it.
    QCOMPARE(QColor(row.pixel(right - 17, bottom - 16)), QColor(Qt::red));
}

void TstListDelegates::customerSideNamesStaffWithTheirRole_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<uint>("kind");
    QTest::addColumn<QString>("shown");
    // The role goes in front of the name when both conditions hold: edition 1 and kind 0. The
    // other two rows change one of them at a time.
    QTest::newRow("customer side") << 1 << 0u << QStringLiteral("客服-王五");
    QTest::newRow("diagnosis conversation") << 1 << 1u << QStringLiteral("王五");
    QTest::newRow("adviser side") << 4 << 0u << QStringLiteral("王五");
}

void TstListDelegates::customerSideNamesStaffWithTheirRole()
{
    QFETCH(int, edition);
    QFETCH(uint, kind);
    QFETCH(QString, shown);
    InnerCustomer staff;
    staff.customer.userinfo.uid = 42;
    staff.roleName = "客服";
    // The delegate finds the role through the contact cache, so the record must have the uid that
    // conversationItem() sets, 42.
    ImInnerDataMgr::instance()->setMailList({staff}, {{42, staff}});
    QStandardItemModel model;
    QStandardItem *item = conversationItem(0);
    item->setData(QStringLiteral("王五"), DisplayNameRole);
    item->setData(kind, RoleCodeRole);
    model.appendRow(item);
    // The reference row has the finished text as its plain name, and uid 7, which is not in the
    // cache, so nothing can be put in front of it.
    QStandardItemModel reference;
    QStandardItem *plain = conversationItem(0);
    plain->setData(shown, DisplayNameRole);
    plain->setData(QVariant::fromValue(quint64(7)), UidRole);
    reference.appendRow(plain);

    // The edition is a global setting. It is switched just for the first rendering and is back at
    // 4 before the reference is drawn, so the prefix rule cannot touch the reference.
    Vorncfg::getInstance()->setClientVersionType(edition);
    ConversationItemDelegate delegate;
    const QImage row = render(delegate, model.index(0, 0));
    Vorncfg::getInstance()->setClientVersionType(4);
    QCOMPARE(row, render(delegate, reference.index(0, 0)));
    // Empties the shared cache, so that later tests do not find the record of uid 42.
    ImInnerDataMgr::instance()->setMailList({}, {});
}

void TstListDelegates::headDisc_data()
{
    QTest::addColumn<bool>("loadable");
    QTest::newRow("picture") << true;
    QTest::newRow("unreadable path") << false;
}

void TstListDelegates::headDisc()
{
    QFETCH(bool, loadable);
    QVERIFY(m_dir.isValid());
    // missing.png is not written by this test, so loading it fails and the row has a path but no
    // picture.
    const QString path = m_dir.filePath(loadable ? QStringLiteral("head.png") : QStringLiteral("missing.png"));
    if (loadable) {
        // The picture is not square, so it has to be fitted into the 40 by 40 disc. With one solid
        // colour the result at the centre is known exactly.
        QImage head(80, 60, QImage::Format_ARGB32);
        head.fill(QColor(0, 128, 255));
        QVERIFY(head.save(path));
    }
    QStandardItemModel model;
    QStandardItem *item = conversationItem(0, path);
    item->setData(QStringLiteral("张三"), DisplayNameRole);
    model.appendRow(item);
    ConversationItemDelegate delegate;
    const QImage row = render(delegate, model.index(0, 0));

    // Head area (5,5)-(65,59): a 40 px disc centred at (35.5, 32).
    const QRect disc(15, 12, 40, 40);
    // The centre has the picture's colour, while two opposite corners of the square show the
    // background: the picture was cut to a disc.
    if (loadable) {
        QCOMPARE(QColor(row.pixel(disc.center())), QColor(0, 128, 255));
        QCOMPARE(QColor(row.pixel(disc.topLeft())), QColor(Qt::black));
        QCOMPARE(QColor(row.pixel(disc.bottomRight())), QColor(Qt::black));
    } else {
        for (int y = 5; y <= 59; ++y)
            for (int x = 5; x <= 64; ++x)
                QCOMPARE(QColor(row.pixel(x, y)), QColor(Qt::black));
    }
    // The name stays in place either way: white pixels right of the head.
    bool nameDrawn = false;
    // Smoothed glyph edges are grey, so the search is for one fully white pixel and stops at the
    // first.
    for (int y = 5; y < 25 && !nameDrawn; ++y)
        for (int x = 65; x < 120 && !nameDrawn; ++x)
            nameDrawn = QColor(row.pixel(x, y)) == QColor(Qt::white);
    QVERIFY(nameDrawn);
}

void TstListDelegates::dateCell_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm");
    QTest::newRow("-1 as int") << QVariant(-1) << QStringLiteral("--");
    // -1 turned into an unsigned 32-bit number is 0xFFFFFFFF, so both rows carry the same "not
    // set" mark in different types.
    QTest::newRow("not set as uint") << QVariant(0xFFFFFFFFu) << QStringLiteral("--");
    // The expected text is worked out in local time while the test runs, so it holds in whatever
    // time zone the machine is set to.
    const uint when = 1700000000u;
    QTest::newRow("a time") << QVariant(when)
                            << QDateTime::fromSecsSinceEpoch(when, Qt::LocalTime).toString(format);
}

void TstListDelegates::dateCell()
{
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), value, CellValueRole);
    DateTimeItemDelegate dates(QStringLiteral("yyyy-MM-dd hh:mm"));
    PlainTextItemDelegate plain;
    QStandardItemModel reference(1, 1);
    reference.setData(reference.index(0, 0), shown, CellValueRole);
    const QSize cell(160, 30);
    // The plain delegate draws the expected string, so the date delegate has to match it in font,
    // place and colour as well as in wording.
    const QImage shownCell = render(plain, reference.index(0, 0), cell, Qt::white);
    QCOMPARE(render(dates, model.index(0, 0), cell, Qt::white), shownCell);
    // Guards against an empty success: two cells without text would be equal too. An invalid index
    // gives such a blank cell to compare with.
    QVERIFY(shownCell != render(plain, QModelIndex(), cell, Qt::white));
}

void TstListDelegates::conversationHeadClick_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("emitted");
    // Row at y 100: head area (5,105)-(65,159), edges included.
    QTest::newRow("head top-left corner") << int(QEvent::MouseButtonPress) << QPoint(5, 105) << true;
    // The area ends 5 px above the bottom of the row, which spans y 100 to 164, hence 159. One
    // pixel further right, x 66, is already outside.
    QTest::newRow("head bottom-right corner") << int(QEvent::MouseButtonPress) << QPoint(65, 159) << true;
    QTest::newRow("right of the head") << int(QEvent::MouseButtonPress) << QPoint(66, 130) << false;
    QTest::newRow("above the head") << int(QEvent::MouseButtonPress) << QPoint(30, 104) << false;
    // The signal belongs to the press; reacting to the release as well would report one click
    // twice.
    QTest::newRow("release on the head") << int(QEvent::MouseButtonRelease) << QPoint(30, 130) << false;
}

void TstListDelegates::conversationHeadClick()
{
    QFETCH(int, type);
    QFETCH(QPoint, pos);
    QFETCH(bool, emitted);
    QStandardItemModel model;
    model.appendRow(conversationItem(0));
    ConversationItemDelegate delegate;
    QSignalSpy spy(&delegate, &ConversationItemDelegate::clickUserHead);
    QStyleOptionViewItem option;
    // The row does not start at y 0, so a hit test that ignores the row's own position would fail
    // here.
    option.rect = QRect(0, 100, 300, 65);
    QMouseEvent event = mouse(QEvent::Type(type), pos);
    // False even when the head was hit: the delegate announces the click but leaves the event to
    // the view, which can still select the row.
    QVERIFY(!editorEvent(delegate, &event, &model, option, model.index(0, 0)));
    QCOMPARE(spy.count(), emitted ? 1 : 0);
    // The signal carries the customer's uid, 42 from conversationItem(), and not a row number.
    if (emitted)
        QCOMPARE(spy.at(0).at(0).toLongLong(), 42);
}

void TstListDelegates::mailHeadClickGoesThroughProxy()
{
    ContactsTable table;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&table);
    // Sorting by this role goes through the table's column map, so column 0 is sorted by its tick.
    proxy.setSortRole(CellValueRole);
    table.names = QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")};
    // False sorts below true, so descending order moves source row 1 to proxy row 0, and the two
    // row numbers differ.
    proxy.sort(0, Qt::DescendingOrder); // the ticked row 1 first
    const QModelIndex first = proxy.index(0, 1);
    // Makes sure that the sort moved the row; without that the uid check below would prove
    // nothing.
    QCOMPARE(proxy.mapToSource(first).row(), 1);

    MailHeadItemDelegate delegate;
    QSignalSpy spy(&delegate, &MailHeadItemDelegate::clickUserHead);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 65);
    QMouseEvent press = mouse(QEvent::MouseButtonPress, QPoint(20, 20));
    editorEvent(delegate, &press, &proxy, option, first);
    QCOMPARE(spy.count(), 1);
    // Source row 1 has uid 1001. A delegate that used the proxy's row 0 on the table would report
    // 1000.
    QCOMPARE(spy.at(0).at(0).toLongLong(), 1001);
}

void TstListDelegates::mailHeadNameFallsBackToUid()
{
    ContactsTable table;
    // Row 0 has an empty name and the uid 1000 + 0, so its fallback text is the very name given to
    // row 1.
    table.names = QStringList{QString(), QStringLiteral("1000")};
    MailHeadItemDelegate delegate;
    const QSize cell(200, 65);
    // Row 0 has no name and uid 1000; row 1 is named "1000": same pixels.
    QCOMPARE(render(delegate, table.index(0, 1), cell, Qt::white), render(delegate, table.index(1, 1), cell, Qt::white));
    // The counter-check: with another name in row 1 the pictures must differ, which shows that the
    // text is drawn at all.
    table.names = QStringList{QString(), QStringLiteral("999")};
    QVERIFY(render(delegate, table.index(0, 1), cell, Qt::white)
            != render(delegate, table.index(1, 1), cell, Qt::white));
}

void TstListDelegates::checkColumn_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QVariant>("written");
    // The written value is the opposite of the current tick: row 0 is unticked and gets true, row
    // 1 is ticked and gets false.
    QTest::newRow("press on an unticked row") << 0 << 0 << int(QEvent::MouseButtonPress) << true << QVariant(true);
    QTest::newRow("press on a ticked row") << 1 << 0 << int(QEvent::MouseButtonPress) << true << QVariant(false);
    QTest::newRow("release") << 0 << 0 << int(QEvent::MouseButtonRelease) << false << QVariant();
    // The delegate acts on column 0; presses elsewhere are left to others. An invalid expected
    // value stands for "nothing written".
    QTest::newRow("other column") << 0 << 1 << int(QEvent::MouseButtonPress) << false << QVariant();
}

void TstListDelegates::checkColumn()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, type);
    QFETCH(bool, handled);
    QFETCH(QVariant, written);
    ContactsTable table;
    CheckColumnDelegate delegate;
    QStyleOptionViewItem option;
    // Rows are 40 px high and stacked, so the event at the rectangle's centre falls into the row
    // under test.
    option.rect = QRect(0, row * 40, 60, 40);
    QMouseEvent event = mouse(QEvent::Type(type), option.rect.center());
    QCOMPARE(editorEvent(delegate, &event, &table, option, table.index(row, column)), handled);
    if (written.isValid()) {
        // One press makes one write, to the CheckedRole of the same row. The table does not apply
        // it, so the checks read the recorded call.
        QCOMPARE(table.writes.size(), 1);
        QCOMPARE(table.writes.at(0).row, row);
        QCOMPARE(table.writes.at(0).role, int(CheckedRole));
        QCOMPARE(table.writes.at(0).value, written);
    } else {
        QVERIFY(table.writes.isEmpty());
    }
}

void TstListDelegates::checkImages_data()
{
    QTest::addColumn<bool>("checkColumn");
    QTest::newRow("contacts tick column") << true;
    QTest::newRow("label-building tick box") << false;
}

void TstListDelegates::checkImages()
{
    QFETCH(bool, checkColumn);
    // The two delegates draw the same pictures but read the tick from different roles.
    const int role = checkColumn ? int(CellValueRole) : int(TagCheckedRole);
    QStandardItemModel model(2, 2);
    model.setData(model.index(0, 0), true, role);
    model.setData(model.index(1, 0), false, role);
    // A true value in column 1 as well, to see whether a delegate looks at the column.
    model.setData(model.index(0, 1), true, role);
    CheckColumnDelegate column;
    CheckBoxDelegate box;
    // The cast gives both branches the common base type; without it the conditional has two
    // unrelated classes to choose from.
    QStyledItemDelegate &delegate = checkColumn ? static_cast<QStyledItemDelegate &>(column) : box;
    const QSize cell(40, 40);
    QImage ticked(QStringLiteral(":/img/pages/checked.png"));
    QImage unticked(QStringLiteral(":/img/pages/uchecked.png"));
    // If the resources were not linked in, the images would be null and the comparisons below
    // would have no pixels to check.
    QVERIFY(!ticked.isNull() && !unticked.isNull());
    // The picture is expected in the middle of the cell at its own size. The position is taken
    // from the ticked picture and used for both.
    const QPoint at((cell.width() - ticked.width()) / 2, (cell.height() - ticked.height()) / 2);
    const QImage a = render(delegate, model.index(0, 0), cell);
    const QImage b = render(delegate, model.index(1, 0), cell);
    // Both sides are brought to one pixel format first, as the rendered image is premultiplied and
    // the file may be stored differently.
    QCOMPARE(a.copy(QRect(at, ticked.size())).convertToFormat(QImage::Format_ARGB32),
             ticked.convertToFormat(QImage::Format_ARGB32));
    QCOMPARE(b.copy(QRect(at, unticked.size())).convertToFormat(QImage::Format_ARGB32),
             unticked.convertToFormat(QImage::Format_ARGB32));
    const QImage other = render(delegate, model.index(0, 1), cell);
    // The tick column leaves column 1 without a tick, so its picture differs from the first cell;
    // the tick box draws the same in either column.
    QCOMPARE(other == a, !checkColumn);
}

void TstListDelegates::button_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("inset");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("clicks");
    // States seen here: 1 after a press, 0 while the mouse moves over the button, -1 at rest.
    QTest::newRow("press 10 inside") << int(QEvent::MouseButtonPress) << 10 << true << 1 << 0;
    // The release is what clicks, and it puts the state back to -1. It needs no press before it,
    // as this row sends none.
    QTest::newRow("release 10 inside") << int(QEvent::MouseButtonRelease) << 10 << true << -1 << 1;
    QTest::newRow("move 10 inside") << int(QEvent::MouseMove) << 10 << true << 0 << 0;
    // The edge itself belongs to the button: 5 px in still hits, 3 px in does not and leaves the
    // state at rest.
    QTest::newRow("press on the 5 px edge") << int(QEvent::MouseButtonPress) << 5 << true << 1 << 0;
    QTest::newRow("press 3 inside") << int(QEvent::MouseButtonPress) << 3 << false << -1 << 0;
    QTest::newRow("release 3 inside") << int(QEvent::MouseButtonRelease) << 3 << false << -1 << 0;
}

void TstListDelegates::button()
{
    QFETCH(int, type);
    QFETCH(int, inset);
    QFETCH(bool, handled);
    QFETCH(int, state);
    QFETCH(int, clicks);
    QStandardItemModel model(1, 1);
    CustomizedButtonDelegate delegate(QStringLiteral("删除"));
    QSignalSpy spy(&delegate, &CustomizedButtonDelegate::click);
    QStyleOptionViewItem option;
    option.rect = QRect(100, 50, 120, 60);
    // The same inset is used in x and y, counted from the top-left corner of a cell that does not
    // start at the origin.
    QMouseEvent event = mouse(QEvent::Type(type), option.rect.topLeft() + QPoint(inset, inset));
    QCOMPARE(editorEvent(delegate, &event, &model, option, model.index(0, 0)), handled);
    QCOMPARE(delegate.pressState(), state);
    QCOMPARE(spy.count(), clicks);
    // Keys do not work the button, not even the space bar that clicks an ordinary one.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QVERIFY(!editorEvent(delegate, &key, &model, option, model.index(0, 0)));
    // Checked after the key event, so in the move row too no pointing hand may be left over for
    // the next row.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// The button's look changes (hover or press) only while the last position
// lies at least 20 px inside the cell; its hit area is 5 px inside. The
// transparent style sheet shows hovering as blue text.
void TstListDelegates::buttonLookChangesOnlyWellInside_data()
{
    QTest::addColumn<int>("inset");
    QTest::addColumn<bool>("changed");
    QTest::newRow("10 inside") << 10 << false;
    // 19 and 20 sit on both sides of the limit, so moving it by one pixel breaks one of the two
    // rows.
    QTest::newRow("19 inside") << 19 << false;
    QTest::newRow("20 inside") << 20 << true;
    QTest::newRow("30 inside") << 30 << true;
}

void TstListDelegates::buttonLookChangesOnlyWellInside()
{
    QFETCH(int, inset);
    QFETCH(bool, changed);
    QStandardItemModel model(1, 1);
    CustomizedButtonDelegate delegate(QStringLiteral("删除"));
    const QSize cell(160, 70);
    // Taken before the first event, as the look to compare with.
    const QImage idle = render(delegate, model.index(0, 0), cell, Qt::white);
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), cell);
    QMouseEvent press = mouse(QEvent::MouseButtonPress, QPoint(inset, inset));
    QVERIFY(editorEvent(delegate, &press, &model, option, model.index(0, 0)));
    QCOMPARE(delegate.pressState(), 1);
    // A press alone changes the state but not the look, at any of the tested insets. The look
    // follows once a move has come in.
    QCOMPARE(render(delegate, model.index(0, 0), cell, Qt::white), idle);
    QMouseEvent move = mouse(QEvent::MouseMove, QPoint(inset, inset));
    QVERIFY(editorEvent(delegate, &move, &model, option, model.index(0, 0)));
    QCOMPARE(delegate.pressState(), 0);
    // All four insets are inside the hit area, so the move is handled each time, but the picture
    // changes from 20 px on.
    QCOMPARE(render(delegate, model.index(0, 0), cell, Qt::white) != idle, changed);
    // (1, 1) is outside the hit area. The move ends the hovering, so no override cursor stays
    // behind for the next test.
    QMouseEvent away = mouse(QEvent::MouseMove, QPoint(1, 1));
    QVERIFY(!editorEvent(delegate, &away, &model, option, model.index(0, 0)));
}

void TstListDelegates::buttonCursorIsRestored()
{
    QStandardItemModel model(1, 1);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 120, 60);
    {
        // The inner block ends the delegate's life before the last check, which is about its
        // destructor.
        CustomizedButtonDelegate delegate(QStringLiteral("删除"));
        QMouseEvent move = mouse(QEvent::MouseMove, QPoint(30, 30));
        QVERIFY(editorEvent(delegate, &move, &model, option, model.index(0, 0)));
        // Override cursors belong to the whole application and form a stack: whoever pushes one
        // has to take off exactly that one.
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
        QMouseEvent away = mouse(QEvent::MouseMove, QPoint(1, 1));
        QVERIFY(!editorEvent(delegate, &away, &model, option, model.index(0, 0)));
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        // A cursor other code set survives the delegate's events.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The delegate has nothing on the stack by now. Restoring regardless would take off the
        // wait cursor, which is not its own.
        QVERIFY(!editorEvent(delegate, &away, &model, option, model.index(0, 0)));
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // The test removes the cursor it set itself, so that the stack is empty before the last
        // hover.
        QApplication::restoreOverrideCursor();

        // Destroyed while hovering: its cursor goes with it.
        QVERIFY(editorEvent(delegate, &move, &model, option, model.index(0, 0)));
    }
    // No leaving move was sent; the pointing hand can only have gone with the delegate.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void TstListDelegates::treeGroupPress_data()
{
    QTest::addColumn<bool>("group");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("emitted");
    QTest::newRow("press on a group") << true << int(QEvent::MouseButtonPress) << 1;
    // Reacting to press and release alike would toggle a group open and shut again with a single
    // click.
    QTest::newRow("release on a group") << true << int(QEvent::MouseButtonRelease) << 0;
    QTest::newRow("press on a customer") << false << int(QEvent::MouseButtonPress) << 0;
}

void TstListDelegates::treeGroupPress()
{
    QFETCH(bool, group);
    QFETCH(int, type);
    QFETCH(int, emitted);
    QStandardItemModel model;
    auto *groupItem = new QStandardItem;
    model.appendRow(groupItem);
    groupItem->appendRow(conversationItem(0));
    // A group is a top-level row and a customer is its child, so the two cases differ in the
    // parent of the index.
    const QModelIndex index = group ? model.index(0, 0) : model.index(0, 0, model.index(0, 0));
    DiagnosticstocDelegate delegate;
    QSignalSpy spy(&delegate, &DiagnosticstocDelegate::expanded);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, 65);
    QMouseEvent event = mouse(QEvent::Type(type), QPoint(100, 30));
    editorEvent(delegate, &event, &model, option, index);
    QCOMPARE(spy.count(), emitted);
    // The signal passes on the index that was pressed, which tells the receiver which group to
    // open or close.
    if (emitted)
        QCOMPARE(spy.at(0).at(0).value<QModelIndex>(), index);
}

void TstListDelegates::tagTreeDoubleClick()
{
    QStandardItemModel model;
    auto *label = new QStandardItem;
    model.appendRow(label);
    label->appendRow(new QStandardItem);
    TagTreeDelegate delegate;
    QSignalSpy spy(&delegate, &TagTreeDelegate::expanded);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 40);
    QMouseEvent twice = mouse(QEvent::MouseButtonDblClick, QPoint(50, 20));
    QMouseEvent once = mouse(QEvent::MouseButtonPress, QPoint(50, 20));
    // Two events that must not count: a single press on a label, and a double click on a row below
    // it. Both come before the zero check.
    editorEvent(delegate, &once, &model, option, model.index(0, 0));
    editorEvent(delegate, &twice, &model, option, model.index(0, 0, model.index(0, 0)));
    QCOMPARE(spy.count(), 0);
    // A double click on the top-level label is the one combination that emits, and it does so
    // once.
    editorEvent(delegate, &twice, &model, option, model.index(0, 0));
    QCOMPARE(spy.count(), 1);
}

// Fonts, the palette, cursors and pixmaps need a QApplication, which this macro creates before the
// tests run.
QTEST_MAIN(TstListDelegates)
#include "tst_listdelegates.moc"
