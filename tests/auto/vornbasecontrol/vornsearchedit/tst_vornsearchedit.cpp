/*
 * Tests the search field against hand-made sources, from typed text to the rows shown. Text set in
 * the line edit is simplified and passed to the registered sources. They answer by signal, and
 * once the awaited answers are in, their rows are joined into one table, shown as a popup or
 * inside the result area. RecordingSource logs what reaches it, while Fixture supplies a window to
 * hold the edit. The tests usually declare the fixture before the sources, so the sources are
 * destroyed first, while the edit still exists.
 */
#include "searchedit/abstractsearchsource.h"
#include "searchedit/searcheditfocushandler.h"
#include "searchedit/searchresulttableview.h"
#include "searchedit/searchresultwidget.h"
#include "searchedit/testsource.h"
#include "searchedit/vornsearchedit.h"

#include <QApplication>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Answers a fixed number of rows, later or at once, and records what it is told.
class RecordingSource : public AbstractSearchSource
{
public:
    // An immediate source answers inside onSearchTextChanged, so the outcome can be checked as
    // soon as setText returns. With false, nothing is answered until the test calls report().
    explicit RecordingSource(int rows, bool immediate = true)
        : m_rows(rows)
        , m_immediate(immediate)
    {
    }

    void onSearchTextChanged(const QString &text) override
    {
        texts.append(text);
        if (m_immediate)
            emit sigResultReady(this);
    }
    int rowCount() override { return m_rows; }
    int defaultSelectRow() override { return defaultRow; }
    // Only row 1 has a second cell. The row is counted within this source, not within the joined
    // table.
    int columnCount(int row) override { return row == 1 ? 2 : 1; }
    QSize columnSize(int, int column) override { return QSize(column == 0 ? 50 : 70, 24); }
    // Draws nothing and only logs the index. Unlike the row passed to rowEvent or rowSelectable,
    // index.row() counts from the top of the joined table.
    void paint(QPainter *, const QStyleOptionViewItem &, const QModelIndex &index) override
    {
        paintedRows.insert(index.row());
        paintedCells.insert(qMakePair(index.row(), index.column()));
    }
    void rowEvent(int row, RowEvent event, const QVariant &) override { events.append(qMakePair(row, int(event))); }
    bool rowSelectable(int row) override { return row != disabledRow; }

    void report() { emit sigResultReady(this); }
    void setRows(int rows) { m_rows = rows; }
    void askText(const QString &text) { emit sigSetEditText(text); }

    QStringList texts;
    QList<QPair<int, int>> events;
    QSet<int> paintedRows;
    QSet<QPair<int, int>> paintedCells;
    int defaultRow = 0;
    int disabledRow = -1;

private:
    int m_rows;
    bool m_immediate;
};

class CountingFocus : public SearchEditFocusHandler
{
public:
    void focusIn() override { ++ins; }
    void focusOut() override { ++outs; }
    int ins = 0;
    int outs = 0;
};

// With a height of 0 the result area has no room and results open as a popup; a positive height
// embeds them. It is added to both window and edit.
struct Fixture
{
    explicit Fixture(int resultAreaHeight = 0)
    {
        window.resize(300, 40 + resultAreaHeight);
        edit = new VornSearchEdit(&window);
        edit->setFixedSize(240, 30 + resultAreaHeight);
        window.show();
        QApplication::setActiveWindow(&window);
        // Stored instead of verified here, because QVERIFY would return from the constructor only
        // and the test would run on.
        active = QTest::qWaitForWindowActive(&window);
    }
    // Null until results have been shown for the first time; after that the widget is kept, even
    // while hidden. A popup is still found, since being a window does not take it out of the
    // object tree.
    SearchResultWidget *result() const { return edit->resultArea()->findChild<SearchResultWidget *>(); }
    SearchResultTableView *table() const { return result() ? result()->tableView() : nullptr; }

    QWidget window;
    VornSearchEdit *edit = nullptr;
    bool active = false;
};

} // namespace

class tst_VornSearchEdit : public QObject
{
    Q_OBJECT
private slots:
    void structure();
    void simplifiedTextReachesSources_data();
    void simplifiedTextReachesSources();
    void clearKeepsLastText();
    void waitsForEverySource();
    void emptyResultsHide();
    void testSourceFlow();
    void rowsMapAcrossSources();
    void popupGeometryAndHideSignal();
    void embeddedFillsResultArea();
    void keysGoOnInTheField();
    void editTextRequests();
    void focusHandler();
    void deadSourceIsForgotten();
};

void tst_VornSearchEdit::structure()
{
    VornSearchEdit edit;
    QCOMPARE(edit.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(edit.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(edit.lineEdit()->objectName(), QStringLiteral("SearchEdit"));
    QCOMPARE(edit.resultArea()->objectName(), QStringLiteral("ResultArea"));
    auto *area = edit.findChild<QWidget *>(QStringLiteral("EditArea"));
    QVERIFY(area);
    QCOMPARE(area->layout()->contentsMargins(), QMargins(5, 2, 5, 2));
    QVERIFY(edit.findChild<QPushButton *>(QStringLiteral("SearchBtn")));
    auto *clear = edit.findChild<QPushButton *>(QStringLiteral("ClearBtn"));
    // isHidden() reads the button's own flag. The edit is never shown here, so isVisible() would
    // be false in both states and prove nothing.
    QVERIFY(clear->isHidden());
    edit.lineEdit()->setText(QStringLiteral("a"));
    QVERIFY(!clear->isHidden());
}

void tst_VornSearchEdit::simplifiedTextReachesSources_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("received");
    QTest::newRow("trimmed and joined") << QStringList{"  ab   c "} << QStringList{"ab c"};
    // Both texts simplify to "ab", and a text equal to the last one sent is not sent again.
    QTest::newRow("trailing space sends nothing") << QStringList{"ab", "ab "} << QStringList{"ab"};
    QTest::newRow("tabs and newlines") << QStringList{"a\t\tb\n"} << QStringList{"a b"};
    // Only the last text sent is compared, so going back to "a" counts as a new search.
    QTest::newRow("each change") << QStringList{"a", "ab", "a"} << QStringList{"a", "ab", "a"};
}

void tst_VornSearchEdit::simplifiedTextReachesSources()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, received);
    Fixture f;
    RecordingSource first(0);
    RecordingSource second(0);
    f.edit->registerSource(&first);
    f.edit->registerSource(&second);
    for (const QString &text : typed)
        f.edit->lineEdit()->setText(text);
    QCOMPARE(first.texts, received);
    QCOMPARE(second.texts, received);
}

void tst_VornSearchEdit::clearKeepsLastText()
{
    Fixture f;
    RecordingSource source(3);
    f.edit->registerSource(&source);
    QSignalSpy cleared(f.edit, &VornSearchEdit::sigEditClear);
    f.edit->lineEdit()->setText(QStringLiteral("ab"));
    QVERIFY(f.result() && f.result()->isVisible());
    f.edit->findChild<QPushButton *>(QStringLiteral("ClearBtn"))->click();
    QCOMPARE(cleared.count(), 1);
    QVERIFY(!f.result()->isVisible());
    QVERIFY(f.edit->findChild<QPushButton *>(QStringLiteral("ClearBtn"))->isHidden());
    // Clearing empties the field without sending a text and without forgetting "ab", so typing it
    // again starts no search and the list still holds one entry.
    f.edit->lineEdit()->setText(QStringLiteral("ab"));
    QCOMPARE(source.texts, QStringList{"ab"});
}

void tst_VornSearchEdit::waitsForEverySource()
{
    Fixture f;
    RecordingSource quick(2);
    RecordingSource slow(2, false);
    f.edit->registerSource(&quick);
    f.edit->registerSource(&slow);
    f.edit->lineEdit()->setText(QStringLiteral("x"));
    QCOMPARE(f.result(), nullptr);
    quick.report(); // not waiting any more: ignored
    QCOMPARE(f.result(), nullptr);
    slow.report();
    QVERIFY(f.result());
    QVERIFY(f.result()->isVisible());
    QCOMPARE(f.table()->model()->rowCount(), 4);
}

void tst_VornSearchEdit::emptyResultsHide()
{
    Fixture f;
    RecordingSource a(2);
    RecordingSource b(1);
    f.edit->registerSource(&a);
    f.edit->registerSource(&b);
    f.edit->lineEdit()->setText(QStringLiteral("x"));
    QVERIFY(f.result()->isVisible());
    a.setRows(0);
    b.setRows(0);
    // The text has to change for the sources to be asked again. Both now answer 0 rows, and a
    // total of 0 hides the widget.
    f.edit->lineEdit()->setText(QStringLiteral("xy"));
    QVERIFY(!f.result()->isVisible());
}

void tst_VornSearchEdit::testSourceFlow()
{
    Fixture f;
    QVERIFY(f.active);
    TestSource source;
    f.edit->registerSource(&source);
    f.edit->lineEdit()->setText(QStringLiteral("ab"));
    SearchResultTableView *table = f.table();
    QVERIFY(table);
    QAbstractItemModel *model = table->model();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->columnCount(), 3);
    QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEnabled));
    QVERIFY(model->flags(model->index(1, 0)) & Qt::ItemIsEnabled);
    QCOMPARE(table->currentIndex().row(), 1);
    QVERIFY(table->selectionModel()->isRowSelected(1, QModelIndex()));
    QCOMPARE(table->columnWidth(0), 40);
    QCOMPARE(table->columnWidth(1), 100);
    QCOMPARE(table->columnWidth(2), 60);
    QCOMPARE(table->verticalHeader()->defaultSectionSize(), qMax(20, table->verticalHeader()->minimumSectionSize()));

    // Cells: the header text in the source's blue, the selected row in white.
    const QImage img = table->viewport()->grab().toImage();
    // True if a pixel in r is within 39 of c in each channel, which lets blended text edges count.
    // For #4f9bff, that is (79, 155, 255), red may run from 40 to 118. visualRect() and the
    // grabbed image both use viewport coordinates, so no shift is needed.
    auto anyColour = [&](const QRect &r, const QColor &c) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor p(img.pixel(x, y));
                if (qAbs(p.red() - c.red()) < 40 && qAbs(p.green() - c.green()) < 40
                    && qAbs(p.blue() - c.blue()) < 40)
                    return true;
            }
        return false;
    };
    QVERIFY(anyColour(table->visualRect(model->index(0, 0)), QColor(QStringLiteral("#4f9bff"))));
    QVERIFY(anyColour(table->visualRect(model->index(2, 0)), QColor(QStringLiteral("#adadad"))));

    QSignalSpy hide(&source, &AbstractSearchSource::sigHideResult);
    QTest::keyClick(table, Qt::Key_Return);
    QCOMPARE(hide.count(), 1);
    QVERIFY(!f.result()->isVisible());

    // Shown again: the first-show rule selects the default row once more.
    f.edit->lineEdit()->setText(QStringLiteral("abc"));
    QCOMPARE(f.table()->currentIndex().row(), 1);
    // Uses the model fetched before the popup was hidden, so it relies on the table keeping that
    // model. While the result stays visible, row 3 survives the change to "abcd"; after "a" the
    // default row 1 is current again.
    f.table()->setCurrentIndex(model->index(3, 0));
    f.edit->lineEdit()->setText(QStringLiteral("abcd"));
    QCOMPARE(f.table()->currentIndex().row(), 3);
    f.edit->lineEdit()->setText(QStringLiteral("a"));
    QCOMPARE(f.table()->currentIndex().row(), 1);
}

void tst_VornSearchEdit::rowsMapAcrossSources()
{
    Fixture f;
    RecordingSource first(2);
    RecordingSource second(3);
    // Counted within second: its row 1 is table row 2 + 1 = 3, as first fills rows 0 and 1.
    second.disabledRow = 1;
    f.edit->registerSource(&first);
    f.edit->registerSource(&second);
    f.edit->lineEdit()->setText(QStringLiteral("q"));
    SearchResultTableView *table = f.table();
    QAbstractItemModel *model = table->model();
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(model->columnCount(), 2);
    QCOMPARE(table->columnWidth(1), 70);
    QCOMPARE(table->verticalHeader()->defaultSectionSize(), qMax(24, table->verticalHeader()->minimumSectionSize()));
    QVERIFY(!(model->flags(model->index(3, 0)) & Qt::ItemIsEnabled));
    QVERIFY(model->flags(model->index(2, 0)) & Qt::ItemIsEnabled);

    // grab() paints at once, so the logs are filled when the next lines read them.
    table->viewport()->grab();
    QVERIFY(second.paintedRows.contains(3));
    QVERIFY(second.paintedRows.contains(2));
    // Row 1 would appear here if paint() were given second's own row number instead of the
    // table's.
    QVERIFY(!second.paintedRows.contains(1));
    QVERIFY(first.paintedRows.contains(1));
    // Only row 1 of each source has a second cell.
    QVERIFY(second.paintedCells.contains(qMakePair(3, 1)));
    QVERIFY(!second.paintedCells.contains(qMakePair(2, 1)));
    QVERIFY(first.paintedCells.contains(qMakePair(1, 1)));
    QVERIFY(!first.paintedCells.contains(qMakePair(0, 1)));

    second.events.clear();
    table->setCurrentIndex(model->index(2, 0));
    QCOMPARE(second.events, (QList<QPair<int, int>>{qMakePair(0, int(AbstractSearchSource::RowCurrent))}));
    // The view's own setCurrentIndex() ignores a disabled index, so the selection model is used
    // directly to reach row 3. NoUpdate moves the current index without touching the selection.
    table->selectionModel()->setCurrentIndex(model->index(3, 0), QItemSelectionModel::NoUpdate);
    QCOMPARE(second.events.last(), qMakePair(1, int(AbstractSearchSource::RowCurrent)));

    emit table->doubleClicked(model->index(4, 0));
    QCOMPARE(second.events.last(), qMakePair(2, int(AbstractSearchSource::RowDoubleClick)));
    table->setCurrentIndex(model->index(0, 0));
    QTest::keyClick(table, Qt::Key_Enter);
    QCOMPARE(first.events.last(), qMakePair(0, int(AbstractSearchSource::RowEnter)));
}

void tst_VornSearchEdit::popupGeometryAndHideSignal()
{
    Fixture f;
    RecordingSource source(2);
    f.edit->registerSource(&source);
    QSignalSpy hidden(f.edit, &VornSearchEdit::sigPopupHide);
    f.edit->lineEdit()->setText(QStringLiteral("q"));
    SearchResultWidget *result = f.result();
    QVERIFY(result->isWindow());
    QVERIFY(result->windowFlags() & Qt::Popup);
    QCOMPARE(result->size(), QSize(240, 400));
    // The offscreen platform puts a 2-pixel frame around every window it places.
    const QPoint offset = result->pos() - f.edit->resultArea()->mapToGlobal(QPoint(0, 0));
    QVERIFY2(offset == QPoint(0, 0) || offset == QPoint(2, 2), qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    result->close();
    QCOMPARE(hidden.count(), 1);

    Fixture g;
    g.edit->setPopPanelHeight(150);
    g.edit->registerSource(&source);
    g.edit->lineEdit()->setText(QStringLiteral("r"));
    QCOMPARE(g.result()->size(), QSize(240, 150));
}

void tst_VornSearchEdit::embeddedFillsResultArea()
{
    Fixture f(200);
    RecordingSource source(2);
    f.edit->registerSource(&source);
    QSignalSpy hidden(f.edit, &VornSearchEdit::sigPopupHide);
    QVERIFY(f.edit->resultArea()->height() > 0);
    f.edit->lineEdit()->setText(QStringLiteral("q"));
    SearchResultWidget *result = f.result();
    QVERIFY(!result->isWindow());
    QCOMPARE(result->size(), f.edit->resultArea()->size());
    QCOMPARE(result->pos(), QPoint(0, 0));
    source.setRows(0);
    f.edit->lineEdit()->setText(QStringLiteral("qq"));
    QVERIFY(!result->isVisible());
    // sigPopupHide belongs to the popup form; hiding an embedded result does not emit it.
    QCOMPARE(hidden.count(), 0);
}

void tst_VornSearchEdit::keysGoOnInTheField()
{
    Fixture f;
    RecordingSource source(2);
    f.edit->registerSource(&source);
    f.edit->lineEdit()->setText(QStringLiteral("ab"));
    QTest::keyClick(f.table(), Qt::Key_C);
    // The key pressed in the table is handed on to the field; running the event loop covers a
    // hand-over by posted event.
    QCoreApplication::processEvents();
    QCOMPARE(f.edit->lineEdit()->text(), QStringLiteral("abc"));
    QCOMPARE(source.texts.last(), QStringLiteral("abc"));
}

void tst_VornSearchEdit::editTextRequests()
{
    Fixture f;
    RecordingSource source(2);
    f.edit->registerSource(&source);
    // A source may set the field's text, but that must not start a search, so texts stays empty.
    source.askText(QStringLiteral("600000"));
    QCOMPARE(f.edit->lineEdit()->text(), QStringLiteral("600000"));
    QVERIFY(source.texts.isEmpty());

    // With the display switched off, a request empties the field instead of showing its text.
    // silentlySetEditText() still shows its own text, until the next request.
    f.edit->setShowEidtText(false);
    source.askText(QStringLiteral("000001"));
    QCOMPARE(f.edit->lineEdit()->text(), QString());
    f.edit->silentlySetEditText(QStringLiteral("300750"));
    QCOMPARE(f.edit->lineEdit()->text(), QStringLiteral("300750"));
    source.askText(QStringLiteral("again"));
    QCOMPARE(f.edit->lineEdit()->text(), QString());
    QVERIFY(source.texts.isEmpty());

    // The field still searches after the quiet changes.
    f.edit->lineEdit()->setText(QStringLiteral("new"));
    QCOMPARE(source.texts, QStringList{"new"});
}

void tst_VornSearchEdit::focusHandler()
{
    Fixture f;
    QVERIFY(f.active);
    CountingFocus focus;
    f.edit->registerFocusHandler(&focus);
    auto *other = new QPushButton(&f.window);
    // The edit covers y 0 to 29, so the button sits below it. A child added to a window already
    // shown stays hidden, and cannot take the focus, until show().
    other->move(0, 35);
    other->show();
    f.edit->lineEdit()->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(focus.ins, 1, 60000);
    other->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(focus.outs, 1, 60000);
}

void tst_VornSearchEdit::deadSourceIsForgotten()
{
    Fixture f;
    // This source does not answer by itself, so the edit is still waiting for it when it is
    // deleted. The next search must then finish with alive's answer alone, giving 1 row.
    auto *doomed = new RecordingSource(2, false);
    RecordingSource alive(1);
    f.edit->registerSource(doomed);
    f.edit->registerSource(&alive);
    f.edit->lineEdit()->setText(QStringLiteral("x"));
    delete doomed;
    f.edit->lineEdit()->setText(QStringLiteral("xy"));
    QVERIFY(f.result());
    QCOMPARE(f.table()->model()->rowCount(), 1);
}

// The Q_OBJECT class is defined in this .cpp, so its moc output is included below.
QTEST_MAIN(tst_VornSearchEdit)
#include "tst_vornsearchedit.moc"
