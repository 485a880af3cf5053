/*
 * Checks small controls of the main window by driving them directly and reading back their state,
 * geometry and signals. Most tests build their own widget on the stack, so nothing passes between
 * them. The exceptions are the alert manager, a singleton reset before use, and the application
 * directory in Vorncfg, which the shortcut window test points at a temporary folder and puts back
 * at its end. The shortcut parser is tested on files alone first, then through the window that
 * lists its rows.
 */
#include "csubtab.h"
#include "dingpanmanager.h"
#include "outsidecalllog.h"
#include "smallcontrols.h"
#include "statusbar.h"

#include "vorncfg.h"

#include <QDir>
#include <QLayout>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

class tst_VornControls : public QObject
{
    Q_OBJECT

private slots:
    void firedAlertIsTheNewest();
    void statusBarCellsAreStable_data();
    void statusBarCellsAreStable();
    void statusBarRowsSpanTheBar();
    void shortcutRows_data();
    void shortcutRows();
    void shortcutListWindow();
    void navigatorReportsPickedTab();
    void bellFlags();
    void activityLabelClick();
};

void tst_VornControls::firedAlertIsTheNewest()
{
    DingPanManager *manager = DingPanManager::instance();
    manager->resetForTest();
    // The spy is attached before setWarnInfo(), so the single signal counted below also shows that
    // setting an alert sends none.
    QSignalSpy state(manager, &DingPanManager::dingpanStateChanged);
    manager->setWarnInfo(QStringLiteral("sh600000"), DingPanManager::PopUpWindow | DingPanManager::Sound);
    QVERIFY(manager->hasWarnInfos(QStringLiteral("sh600000")));
    // The type is the two flags combined, 3; after deleteDingPan() it falls back to 0.
    QCOMPARE(manager->dptType(QStringLiteral("sh600000")), 3);
    VornData::WarnDoneInfo record;
    record.stockCode = QStringLiteral("sh600000");
    record.id = 42;
    manager->fireWarnDone(record);
    QCOMPARE(state.size(), 1);
    // Masked, so other bits in the state may be set without failing the test.
    QCOMPARE(state.first().first().toInt() & DingPanManager::NewWarnDone, int(DingPanManager::NewWarnDone));
    QCOMPARE(manager->newestWarnDoneInfo().id, qint64(42));
    manager->deleteDingPan(QStringLiteral("sh600000"));
    QVERIFY(!manager->hasWarnInfos(QStringLiteral("sh600000")));
    QCOMPARE(manager->dptType(QStringLiteral("sh600000")), 0);
}

void tst_VornControls::statusBarCellsAreStable_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // Each pair is a row and a column. Column 1 of row 1 is not listed, but the test reaches it as
    // the neighbour of column 0.
    for (const auto &cell : {qMakePair(0, 0), qMakePair(1, 0), qMakePair(1, 2), qMakePair(1, 3), qMakePair(1, 4), qMakePair(1, 5)})
        QTest::addRow("%d,%d", cell.first, cell.second) << cell.first << cell.second;
}

void tst_VornControls::statusBarCellsAreStable()
{
    QFETCH(int, row);
    QFETCH(int, column);
    StatusBar bar(nullptr, QStringLiteral("mainstatusbar"));
    QWidget *cell = bar.widgetAtPosition(row, column);
    QVERIFY(cell);
    QCOMPARE(cell->parentWidget(), &bar);
    // A second request must return the same widget, not make another for that position.
    QCOMPARE(bar.widgetAtPosition(row, column), cell);
    // The neighbour needs only to be different: for cell 1,5 this asks for column 6, and a null
    // result would pass too.
    QVERIFY(bar.widgetAtPosition(row, column + 1) != cell);
    QVERIFY(!bar.widgetAtPosition(-1, column));
}

// A row of one cell is as wide as the bar, whatever the cells of the next
// row; within a row the cells stand in column order and the stretched one
// takes the spare width.
void tst_VornControls::statusBarRowsSpanTheBar()
{
    StatusBar bar(nullptr, QStringLiteral("mainstatusbar"));
    QWidget *top = bar.widgetAtPosition(0, 0);
    // Asked for out of order, as a caller may.
    QWidget *clock = bar.widgetAtPosition(1, 5);
    QWidget *left = bar.widgetAtPosition(1, 0);
    QWidget *middle = bar.widgetAtPosition(1, 2);
    for (QWidget *cell : {clock, left, middle}) {
        // The cells are empty widgets, so these minimum sizes are what gives them room in the
        // layout.
        cell->setMinimumWidth(100);
        cell->setMinimumHeight(20);
    }
    top->setMinimumHeight(20);
    bar.setCellStretch(1, 2, 1);
    bar.resize(1360, 48);
    // The bar is never shown, so the layout has to be run by hand before geometry is read.
    bar.layout()->activate();
    QCOMPARE(top->geometry(), QRect(0, 0, 1360, top->height()));
    QVERIFY(top->height() >= 20);
    QCOMPARE(left->x(), 0);
    QCOMPARE(left->width(), 100);
    QCOMPARE(middle->x(), 100);
    // The two fixed cells keep 100 each, which leaves 1360 - 200 = 1160 for the stretched one. It
    // spans 100 to 1260 and the clock 1260 to 1360, so there is no margin or spacing.
    QCOMPARE(middle->width(), 1360 - 200);
    QCOMPARE(clock->x() + clock->width(), 1360);
    // The rows must not overlap, and both must fit in the bar's height of 48.
    QVERIFY(left->y() >= top->y() + top->height());
    QVERIFY(left->y() + left->height() <= 48);
}

void tst_VornControls::shortcutRows_data()
{
    // Each expected row is the name and the key text joined with "|", as the test builds them from
    // the parsed rows.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("rows");
    const QByteArray f3 = R"({"name": "自选", "value": "F3", "command": "root_frame?vorn_cmd=root_switch_page&page_id=1", "modify": true, "enable": true})";
    QTest::newRow("one") << (R"({"keys": [)" + f3 + "]}") << QStringList{"自选|F3"};
    // "b" stands before "a" in the file and in the result, so sorting by name would fail here.
    QTest::newRow("in file order")
        << QByteArray(R"({"keys": [{"name": "b", "value": "Ctrl+F1", "modify": true, "enable": true},
                                    {"name": "a", "value": "F2", "modify": true, "enable": true}]})")
        << QStringList{"b|Ctrl+F1", "a|F2"};
    // This row and the next differ from a listed entry in one flag each: both "enable" and
    // "modify" must be true for an entry to be listed.
    QTest::newRow("disabled") << QByteArray(R"({"keys": [{"name": "a", "value": "F2", "modify": true, "enable": false}]})") << QStringList();
    QTest::newRow("not a shortcut") << QByteArray(R"({"keys": [{"name": "a", "value": "F2", "modify": false, "enable": true}]})") << QStringList();
    // Both flags are true here, so the entry is dropped for its key text alone.
    QTest::newRow("unreadable key") << QByteArray(R"({"keys": [{"name": "a", "value": "Ctrl+Nothing", "modify": true, "enable": true}]})")
                                    << QStringList();
    // From here on the file itself is unusable: cut off, without "keys", or of the wrong shape.
    // The result is an empty list.
    QTest::newRow("malformed") << QByteArray(R"({"keys": [)") << QStringList();
    QTest::newRow("no keys") << QByteArray(R"({"other": 1})") << QStringList();
    QTest::newRow("not an object") << QByteArray(R"([1, 2])") << QStringList();
    QTest::newRow("keys not a list") << QByteArray(R"({"keys": {"name": "a"}})") << QStringList();
}

void tst_VornControls::shortcutRows()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, rows);
    QTemporaryDir dir;
    QFile out(dir.filePath(QStringLiteral("shortcut.json")));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    // Closing writes out the buffered bytes, so the reader finds the whole file.
    out.close();
    QStringList got;
    for (const KeyPopWnd::Row &row : KeyPopWnd::readShortcutRows(out.fileName()))
        got << row.name + QLatin1Char('|') + row.keys;
    QCOMPARE(got, rows);
    // A folder or a missing file in its place gives no rows.
    QVERIFY(KeyPopWnd::readShortcutRows(dir.path()).isEmpty());
    QVERIFY(KeyPopWnd::readShortcutRows(dir.filePath(QStringLiteral("missing.json"))).isEmpty());
}

// The list window reads the program's shortcut file, says what it is and
// closes with Escape and with its button.
void tst_VornControls::shortcutListWindow()
{
    QTemporaryDir app;
    QVERIFY(QDir(app.path()).mkpath(QStringLiteral("cfg/shortcut")));
    QFile out(app.filePath(QStringLiteral("cfg/shortcut/shortcut.json")));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(R"({"keys": [{"name": "首页", "value": "F2", "modify": true, "enable": true},
                           {"name": "自选", "value": "F3", "modify": true, "enable": true}]})");
    out.close();
    // Set before the window is made, because the table is expected to be filled as soon as the
    // constructor returns.
    Vorncfg::getInstance()->setApplicationDirForTest(app.path());

    KeyPopWnd wnd;
    QCOMPARE(wnd.windowTitle(), QStringLiteral("快捷键列表"));
    QVERIFY(!(wnd.windowFlags() & Qt::FramelessWindowHint));
    QTableWidget *table = wnd.table();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("首页"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("F2"));
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("自选"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("F3"));

    wnd.show();
    QVERIFY(QTest::qWaitForWindowActive(&wnd));
    QTest::keyClick(&wnd, Qt::Key_Escape);
    // Hiding may follow the key press later, so the check polls instead of testing once.
    QTRY_VERIFY_WITH_TIMEOUT(!wnd.isVisible(), 60000);

    // The same object is shown a second time, so closing must only hide it; it lives on the stack
    // and must not delete itself.
    wnd.show();
    QVERIFY(QTest::qWaitForWindowActive(&wnd));
    auto *close = wnd.findChild<QPushButton *>(QStringLiteral("closeKeyPopWnd"));
    QVERIFY(close);
    QCOMPARE(close->text(), QStringLiteral("关闭"));
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!wnd.isVisible(), 60000);
    // The temporary folder is removed when this function returns, so the shared configuration must
    // not go on naming it.
    Vorncfg::getInstance()->setApplicationDirForTest(QString());
}

void tst_VornControls::navigatorReportsPickedTab()
{
    NavigatorBar bar(nullptr, QStringLiteral("mainnavigatorbar"));
    CSubTab *tab = bar.addCSubTab(0, QStringLiteral("roottab"));
    QCOMPARE(tab->objectName(), QStringLiteral("roottab"));
    QPushButton *button = tab->addButton(QStringLiteral("行情"), 2, nullptr, 0);
    QSignalSpy picked(&bar, &NavigatorBar::subTabSectionChanged);
    button->click();
    QCOMPARE(picked.size(), 1);
    // One click gives one signal, and its second argument is the 2 passed to addButton().
    QCOMPARE(picked.first(), QVariantList({0, 2}));
}

void tst_VornControls::bellFlags()
{
    BellButton bell;
    QSignalSpy clicked(&bell, &QPushButton::clicked);
    // The states are bits: 4 | 1 is 5, and taking flag 4 away leaves 1. The "state" property has
    // to follow the same value.
    bell.setStates(4 | 1);
    QCOMPARE(bell.states(), 5);
    bell.removeFlag(4);
    QCOMPARE(bell.states(), 1);
    QCOMPARE(bell.property("state").toInt(), 1);
    bell.click();
    QCOMPARE(clicked.size(), 1);
}

void tst_VornControls::activityLabelClick()
{
    // The text holds tags on purpose: with the plain text format they are shown as typed, not read
    // as markup.
    ActivityLabel label(QStringLiteral("<b>x</b>"));
    QCOMPARE(label.textFormat(), Qt::PlainText);
    // Gives the label, which is never shown, a size that contains the clicked point 5,5.
    label.resize(40, 20);
    QSignalSpy clicked(&label, &ActivityLabel::clicked);
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicked.size(), 1);
}

// Supplies main() with the application object that widgets need, and runs the private slots in the
// order of their declaration.
QTEST_MAIN(tst_VornControls)
#include "tst_vorncontrols.moc"
