/*
 * Checks a list view base class that calls back into virtual methods of its subclass. Grid is such
 * a subclass: it supplies the rows, the item size and the painting, and records what reaches it
 * for the cases to compare. An item is painted in two layers, the subclass's own and the style's
 * standard look, and a data role decides which comes last. Events handed to the delegate reach the
 * subclass, and a flag it sets makes the delegate report them as handled.
 */
#include "vornlistview.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr auto kItemSide = 40;

class Grid : public VornListView
{
public:
    explicit Grid(int rows, bool standardAfter = false)
        : m_rows(rows)
        , m_standardAfter(standardAfter)
    {
        // By now the base is built and the members are set, so virtual calls made from here reach
        // Grid's overrides. From the base's constructor they would not.
        initListView();
    }

    // A valid parent has no children, which keeps the model a flat list.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : m_rows; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Answers this one role, and only with the flag set; everything else keeps the base's
        // defaults, which setup() checks.
        if (role == PaintStandardAfterRole && m_standardAfter)
            return true;
        return VornListView::data(index, role);
    }
    QSize itemSizeHint(const QStyleOptionViewItem &, const QModelIndex &) override
    {
        return QSize(kItemSide, kItemSide);
    }
    void paintItem(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) override
    {
        painted.insert(index.row());
        // With the standard look painted last the whole item is red, so that look shows as a
        // change in the red. Otherwise a 10 x 10 corner leaves the rest free to show what lies
        // beneath.
        if (m_standardAfter)
            painter->fillRect(option.rect, Qt::red);
        else
            painter->fillRect(QRect(option.rect.topLeft(), QSize(10, 10)), Qt::red);
    }
    void editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &, const QModelIndex &) override
    {
        // Returns nothing: whether the event counts as handled is told through
        // setLastEventHandled().
        editorEvents.append(event->type());
    }
    void onCurrentChanged(const QModelIndex &current, const QModelIndex &) override { currents.append(current.row()); }
    void onDoubleClicked(const QModelIndex &index) override { doubleClicks.append(index.row()); }

    void grow(int count)
    {
        // Called while rowCount() still gives the old number. The announced range is expected to
        // start there, at 3 for a grid of three, so m_rows grows only afterwards.
        dataAdded(count);
        m_rows += count;
    }
    void handleEvents(bool on) { setLastEventHandled(on); }

    QSet<int> painted;
    QList<QEvent::Type> editorEvents;
    QList<int> currents;
    QList<int> doubleClicks;

private:
    int m_rows;
    bool m_standardAfter;
};

// Lets each channel be off by up to 29. For red that means at least 226 in the red channel and at
// most 29 in green and blue.
bool near(QRgb pixel, const QColor &colour)
{
    return qAbs(qRed(pixel) - colour.red()) < 30 && qAbs(qGreen(pixel) - colour.green()) < 30
            && qAbs(qBlue(pixel) - colour.blue()) < 30;
}

} // namespace

class tst_VornListView : public QObject
{
    Q_OBJECT
private slots:
    void setup();
    void paintsOverStandardLook_data();
    void paintsOverStandardLook();
    void handledEventsSkipStandardHandling();
    void dataAddedAnnouncesRows_data();
    void dataAddedAnnouncesRows();
    void horizontalShowsNoVerticalBar();
    void currentAndDoubleClickReachSubclass();
};

void tst_VornListView::setup()
{
    Grid grid(3);
    QListView *view = grid.getListView();
    QCOMPARE(view->viewMode(), QListView::IconMode);
    QCOMPARE(view->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(view->resizeMode(), QListView::Adjust);
    QVERIFY(view->isWrapping());
    QVERIFY(view->hasMouseTracking());
    QCOMPARE(view->spacing(), 0);
    QCOMPARE(view->model()->rowCount(), 3);
    // The roles are given as numbers, which pins their values as well as the defaults true, false
    // and false.
    QCOMPARE(view->model()->data(view->model()->index(0, 0), Qt::UserRole + 1).toBool(), true);
    QCOMPARE(view->model()->data(view->model()->index(0, 0), Qt::UserRole + 2).toBool(), false);
    QCOMPARE(view->model()->data(view->model()->index(0, 0), Qt::UserRole + 3).toBool(), false);
    // The base supplies no display text.
    QVERIFY(!view->model()->data(view->model()->index(0, 0), Qt::DisplayRole).isValid());
}

void tst_VornListView::paintsOverStandardLook_data()
{
    QTest::addColumn<bool>("standardAfter");
    QTest::newRow("standard before") << false;
    QTest::newRow("standard after") << true;
}

void tst_VornListView::paintsOverStandardLook()
{
    QFETCH(bool, standardAfter);
    Grid grid(3, standardAfter);
    // Three items of 40 px take 120 of the 200 px, so they fit side by side without scrolling.
    grid.resize(200, 100);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QListView *view = grid.getListView();
    // In single selection mode, making an item current also selects it. That gives one selected
    // and one plain item to compare.
    view->setCurrentIndex(view->model()->index(1, 0));
    const QRect selected = view->visualRect(view->model()->index(1, 0));
    const QRect plain = view->visualRect(view->model()->index(0, 0));
    QCOMPARE(selected.size(), QSize(kItemSide, kItemSide));
    const QImage img = view->viewport()->grab().toImage();
    // A set, because a row may be painted more than once; it only says that each row was reached.
    QCOMPARE(grid.painted, (QSet<int>{0, 1, 2}));
    // Fusion tints the selected item's text area with a translucent highlight:
    // the selected item must differ from the plain one outside the subclass's
    // red square, and with the standard look painted last even its red changes.
    const QRect square(0, 0, 10, 10);
    bool tinted = false;
    bool plainAllRed = true;
    for (int y = 0; y < kItemSide; ++y) {
        for (int x = 0; x < kItemSide; ++x) {
            const QRgb sel = img.pixel(selected.topLeft() + QPoint(x, y));
            const QRgb pla = img.pixel(plain.topLeft() + QPoint(x, y));
            // When the subclass paints last, both items are the same red inside the square, so
            // pixels there say nothing about the tint and are left out.
            if (!square.contains(x, y) || standardAfter)
                tinted = tinted || sel != pla;
            plainAllRed = plainAllRed && near(pla, Qt::red);
        }
    }
    QVERIFY(tinted);
    // The plain item is red all over only if paintItem filled it whole, so the result has to
    // follow the flag.
    QCOMPARE(plainAllRed, standardAfter);
    // A point inside the square stays close to red in both orders, selected or not: the tint must
    // shift it by less than the tolerance of near().
    QVERIFY(near(img.pixel(plain.topLeft() + QPoint(3, 3)), Qt::red));
    QVERIFY(near(img.pixel(selected.topLeft() + QPoint(3, 3)), Qt::red));
}

void tst_VornListView::handledEventsSkipStandardHandling()
{
    Grid grid(2);
    QListView *view = grid.getListView();
    // The delegate is called directly, so the view need not be shown and the return value can be
    // read.
    QAbstractItemDelegate *delegate = view->itemDelegate();
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, kItemSide, kItemSide);
    const QModelIndex index = view->model()->index(0, 0);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // With the flag unset the standard handling decides, and it has nothing to do for a release on
    // a plain item, hence false.
    QVERIFY(!delegate->editorEvent(&release, view->model(), option, index));
    grid.handleEvents(true);
    QVERIFY(delegate->editorEvent(&release, view->model(), option, index));
    // Sent again to show that the flag holds for later events and is not used up by the first. All
    // three events still reach the subclass.
    QVERIFY(delegate->editorEvent(&release, view->model(), option, index));
    QCOMPARE(grid.editorEvents.size(), 3);
    QCOMPARE(delegate->sizeHint(option, index), QSize(kItemSide, kItemSide));
}

void tst_VornListView::dataAddedAnnouncesRows_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("two") << 2;
}

void tst_VornListView::dataAddedAnnouncesRows()
{
    QFETCH(int, count);
    Grid grid(3);
    QAbstractItemModel *model = grid.getListView()->model();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    grid.grow(count);
    // One signal even for a count of 0. The first row is 3 in both cases; the last is 3 + 2 - 1 =
    // 4 for two rows and 3 + 0 - 1 = 2 for none.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 3);
    QCOMPARE(inserted.at(0).at(2).toInt(), 3 + count - 1);
    QCOMPARE(model->rowCount(), 3 + count);
}

void tst_VornListView::horizontalShowsNoVerticalBar()
{
    // Forty items need 1600 px against a width of 200, so the horizontal bar has to appear.
    Grid grid(40);
    grid.setOrientation(Qt::Horizontal);
    grid.resize(200, 60);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QListView *view = grid.getListView();
    // Layout and scroll bars may settle only after the window is exposed, so this check waits for
    // them.
    QTRY_VERIFY_WITH_TIMEOUT(view->horizontalScrollBar()->isVisible(), 60000);
    QVERIFY(!view->verticalScrollBar()->isVisible());
    QVERIFY(!view->isWrapping());
    // Item 39 has the same top as item 0, which shows that the line did not wrap.
    const QRect last = view->visualRect(view->model()->index(39, 0));
    QCOMPARE(last.top(), view->visualRect(view->model()->index(0, 0)).top());

    // Going back has to undo both effects: wrapping returns and the vertical bar is allowed again.
    grid.setOrientation(Qt::Vertical);
    QVERIFY(view->isWrapping());
    QCOMPARE(view->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

void tst_VornListView::currentAndDoubleClickReachSubclass()
{
    Grid grid(3);
    grid.resize(200, 100);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QListView *view = grid.getListView();
    // Showing the view may already have set a current item, which would spoil the exact list
    // below.
    grid.currents.clear();
    view->setCurrentIndex(view->model()->index(2, 0));
    QCOMPARE(grid.currents, QList<int>{2});
    const QPoint centre = view->visualRect(view->model()->index(1, 0)).center();
    // The view reports a double click only on the item pressed last, so a single click on it goes
    // first. That click also moves the current item, so the list of current rows is compared
    // before it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
    QCOMPARE(grid.doubleClicks, QList<int>{1});
}

QTEST_MAIN(tst_VornListView)
#include "tst_vornlistview.moc"
