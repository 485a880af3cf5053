// The strip of chosen customers: order after removals, one reset per change,
// signals of closing cards, the caption and the close button's mouse rules.
#include "groupsending/customheadmodel.h"
#include "groupsending/customheadview.h"
#include "groupsending/customtablewidget.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QtTest>

using namespace Imx;

namespace {

// Exercises the strip of chosen customers at three levels: the model, the view with its delegate,
// and the widget that adds a caption and signals. Customers made here from uids, with duplicates
// and order kept, go in through addItems and leave through removeItems, clearItems or a card's
// close button. Adding appends customers not yet present, while removing also sorts the rest by
// uid, which explains the expected orders. The last tests feed mouse events straight to the
// delegate and check which rows the view takes to be on screen.
QVector<InnerCustomer> customers(const QVector<quint64> &uids)
{
    QVector<InnerCustomer> out;
    for (quint64 uid : uids) {
        InnerCustomer c;
        c.customer.userinfo.uid = uid;
        c.customer.userinfo.name = "n" + std::to_string(uid);
        c.customer.userinfo.url = "http://127.0.0.1:9/h" + std::to_string(uid) + ".png";
        out << c;
    }
    return out;
}

} // namespace

// Every test builds its own model, view or widget, so nothing carries over between them.
class tst_CustomTableWidget : public QObject
{
    Q_OBJECT

private slots:
    void modelTester();
    void stripOrder_data();
    void stripOrder();
    void closeEmitsRemoveThenEmpty();
    void clearAndRemoveSignals();
    void hiddenCaptionStaysHidden();
    void closeButtonActsOnRelease();
    void headRangeFromGeometry();
};

// Walks one model through adding, removing and updating, and counts resets along the way. The
// steps build on each other, so the numbers below hold for this order.
void tst_CustomTableWidget::modelTester()
{
    CustomHeadModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.addItems(customers({3, 1, 3, 2}));
    QCOMPARE(resets.count(), 1);
    // The second 3 is dropped, which leaves 3, 1, 2 in the order added.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(0).data(Qt::UserRole).value<InnerCustomer>().customer.userinfo.uid, 3ull);
    QVERIFY(!model.index(0).data(Qt::DisplayRole).isValid());
    model.removeItems(customers({1}));
    // No such uid, yet it still costs a reset.
    model.removeUid(99);
    model.updateRange(0, 1);
    // One each for addItems, removeItems, removeUid and updateRange.
    QCOMPARE(resets.count(), 4);
    // The arguments are a first row and a count. After the removal the rows are 2, 3, so starting
    // at row 1 leaves one picture, and a count beyond the end is cut off.
    QCOMPARE(model.headUrls(1, 5), QVector<QString>{QStringLiteral("http://127.0.0.1:9/h3.png")});
    // A first row past the end, a negative one and a count of zero must each give an empty list.
    QVERIFY(model.headUrls(2, 1).isEmpty());
    QVERIFY(model.headUrls(-1, 1).isEmpty());
    QVERIFY(model.headUrls(0, 0).isEmpty());
    model.clearItems();
    QCOMPARE(model.rowCount(), 0);
}

// The rows show the two rules for order: adding appends, removing sorts what is left.
void tst_CustomTableWidget::stripOrder_data()
{
    QTest::addColumn<QVector<quint64>>("first");
    QTest::addColumn<QVector<quint64>>("removed");
    QTest::addColumn<QVector<quint64>>("then");
    QTest::addColumn<QVector<quint64>>("expected");
    // Removing 10 turns 30, 20 into 20, 30; the later 5 is then appended, not sorted in.
    QTest::newRow("30 10 20, remove 10, add 5") << QVector<quint64>{30, 10, 20} << QVector<quint64>{10}
                                                << QVector<quint64>{5} << QVector<quint64>{20, 30, 5};
    // Customer 8 is in both batches and keeps its first place.
    QTest::newRow("shared customer once") << QVector<quint64>{7, 8} << QVector<quint64>{} << QVector<quint64>{8, 9}
                                          << QVector<quint64>{7, 8, 9};
    // Nothing is removed, but 9, 4 still becomes 4, 9.
    QTest::newRow("removing an absent uid sorts") << QVector<quint64>{9, 4} << QVector<quint64>{77}
                                                  << QVector<quint64>{} << QVector<quint64>{4, 9};
}

void tst_CustomTableWidget::stripOrder()
{
    QFETCH(QVector<quint64>, first);
    QFETCH(QVector<quint64>, removed);
    QFETCH(QVector<quint64>, then);
    QFETCH(QVector<quint64>, expected);
    CustomTableWidget table;
    table.setTipHidden(false);
    table.addItems(customers(first));
    // Skipped when empty, because even a removal that matches nothing sorts the strip and could
    // hide a fault in the adding order.
    if (!removed.isEmpty())
        table.removeItems(customers(removed));
    table.addItems(customers(then));
    QCOMPARE(table.getUids(), expected);
    // The caption must count distinct customers, not those passed in.
    QCOMPARE(table.caption()->text(), QStringLiteral("你即将给以下客户发送消息，共%1个：").arg(expected.size()));
}

// Closes two cards one after the other. Each close names its uid, and the one that takes the last
// card adds the empty signal after it.
void tst_CustomTableWidget::closeEmitsRemoveThenEmpty()
{
    CustomTableWidget table;
    QStringList log;
    // Both signals write to one log, since two separate spies could not show which came first.
    connect(&table, &CustomTableWidget::signalRemoveUid, [&log](quint64 uid) { log << QString::number(uid); });
    connect(&table, &CustomTableWidget::signalEmpty, [&log] { log << QStringLiteral("empty"); });
    table.addItems(customers({4, 6}));
    table.slotsClickClose(4);
    QCOMPARE(log, QStringList{"4"});
    // Emitted from the view to check that its signal is wired to the same handling as the direct
    // slot call above.
    emit table.headView()->signalClick(6);
    QCOMPARE(log, (QStringList{"4", "6", "empty"}));
    QVERIFY(table.getUids().isEmpty());
}

// Separates the ways of emptying the strip: clearing and deactivating are silent, while removing
// the last customers in bulk announces the empty strip but no single uids.
void tst_CustomTableWidget::clearAndRemoveSignals()
{
    CustomTableWidget table;
    QSignalSpy empty(&table, &CustomTableWidget::signalEmpty);
    QSignalSpy removed(&table, &CustomTableWidget::signalRemoveUid);
    table.addItems(customers({1, 2}));
    table.clearItems();
    table.addItems(customers({1, 2}));
    table.afterDeactive();
    QCOMPARE(empty.count(), 0);
    // Filled again because deactivating emptied the strip; the following removal must be the one
    // that signals.
    table.addItems(customers({1, 2}));
    table.removeItems(customers({1, 2}));
    QCOMPARE(empty.count(), 1);
    QCOMPARE(removed.count(), 0);
}

void tst_CustomTableWidget::hiddenCaptionStaysHidden()
{
    CustomTableWidget table;
    // A child of a hidden widget never counts as visible, so without this the checks for a hidden
    // caption would pass for the wrong reason.
    table.show();
    table.setTipHidden(true);
    table.addItems(customers({1, 2}));
    table.removeItems(customers({1}));
    QVERIFY(!table.caption()->isVisible());
    table.slotsClickClose(2);
    QVERIFY(!table.caption()->isVisible());
    // The text is kept up to date while hidden, so showing the caption again gives the right count
    // at once.
    QCOMPARE(table.caption()->text(), QStringLiteral("你即将给以下客户发送消息，共0个："));
    table.setTipHidden(false);
    QVERIFY(table.caption()->isVisible());
}

// Sends mouse events to the delegate for a single 250 by 60 card. Order matters, because the
// delegate remembers whether the mouse was over the button.
void tst_CustomTableWidget::closeButtonActsOnRelease()
{
    CustomHeadView view;
    view.addItems(customers({42}));
    auto *delegate = qobject_cast<CustomHeadDelegates *>(view.itemDelegate());
    QVERIFY(delegate);
    QSignalSpy clicks(delegate, &CustomHeadDelegates::click);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 250, 60);
    const QModelIndex index = view.model()->index(0, 0);
    // Both corners belong to the area, so the button is 10 px wide and 50 px high, with 5 px free
    // above and below.
    QCOMPARE(CustomHeadDelegates::closeArea(option.rect), QRect(QPoint(180, 5), QPoint(189, 54)));
    QCOMPARE(delegate->sizeHint(option, index), QSize(250, 60));

    // Calls editorEvent directly and passes on its result, which tells whether the delegate used
    // the event.
    const auto send = [&](QEvent::Type type, QPoint pos) {
        QMouseEvent e(type, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        return delegate->editorEvent(&e, view.model(), option, index);
    };
    // A press on the button is used up but must not close the card yet.
    QVERIFY(send(QEvent::MouseButtonPress, QPoint(185, 30)));
    QCOMPARE(clicks.count(), 0);
    QVERIFY(send(QEvent::MouseButtonRelease, QPoint(185, 30)));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).toULongLong(), 42ull);
    // The first move outside is still used, as the state changes from over the button to off it;
    // the next one changes nothing and is passed on.
    QVERIFY(send(QEvent::MouseMove, QPoint(100, 30))); // just left the button
    QVERIFY(!send(QEvent::MouseMove, QPoint(90, 30)));
    // A release away from the button must neither be used nor add a click.
    QVERIFY(!send(QEvent::MouseButtonRelease, QPoint(60, 30)));
    QCOMPARE(clicks.count(), 1);
}

// Checks the range of cards on screen at the top, at the bottom and after a reset, along with the
// request for their head pictures.
void tst_CustomTableWidget::headRangeFromGeometry()
{
    CustomHeadView view;
    // Room for two 250 px cards side by side and two and a half 60 px rows, so about six cards are
    // touched.
    view.resize(560, 150);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVector<quint64> uids;
    for (quint64 uid = 1; uid <= 40; ++uid)
        uids << uid;
    view.addItems(customers(uids));
    // Lets the layout finish before the range is read from it.
    QApplication::processEvents();
    view.slotCurrentRangeChanged();
    QCOMPARE(view.firstRow(), 0);
    // Two cards a row, two and a bit rows on screen.
    QVERIFY2(view.rowCountInView() >= 4 && view.rowCountInView() <= 8, qPrintable(QString::number(view.rowCountInView())));
    QVERIFY(view.headReqId() != -1);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QApplication::processEvents();
    // At the bottom the range must end exactly with the fortieth card; a larger sum would ask for
    // rows that don't exist.
    QVERIFY2(view.firstRow() + view.rowCountInView() == 40, qPrintable(QString::number(view.firstRow())));
    view.resetData();
    // An id of -1 means no picture request is outstanding.
    QCOMPARE(view.headReqId(), -1);
    QCOMPARE(view.firstRow(), 0);
    QCOMPARE(view.headModel()->rowCount(), 0);
}

// Supplies main with a QApplication for the widgets; the moc file of the class above is included
// after it.
QTEST_MAIN(tst_CustomTableWidget)
#include "tst_customtablewidget.moc"
