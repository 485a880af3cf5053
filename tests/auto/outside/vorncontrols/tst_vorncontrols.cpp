#include "csubtab.h"
#include "dingpanmanager.h"
#include "outsidecalllog.h"
#include "smallcontrols.h"
#include "statusbar.h"

#include <QSignalSpy>
#include <QtTest>

class tst_VornControls : public QObject
{
    Q_OBJECT

private slots:
    void firedAlertIsTheNewest();
    void statusBarCellsAreStable_data();
    void statusBarCellsAreStable();
    void navigatorReportsPickedTab();
    void bellFlags();
    void activityLabelClick();
};

void tst_VornControls::firedAlertIsTheNewest()
{
    DingPanManager *manager = DingPanManager::instance();
    manager->resetForTest();
    QSignalSpy state(manager, &DingPanManager::dingpanStateChanged);
    manager->setWarnInfo(QStringLiteral("sh600000"), DingPanManager::PopUpWindow | DingPanManager::Sound);
    QVERIFY(manager->hasWarnInfos(QStringLiteral("sh600000")));
    QCOMPARE(manager->dptType(QStringLiteral("sh600000")), 3);
    VornData::WarnDoneInfo record;
    record.stockCode = QStringLiteral("sh600000");
    record.id = 42;
    manager->fireWarnDone(record);
    QCOMPARE(state.size(), 1);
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
    QCOMPARE(bar.widgetAtPosition(row, column), cell);
    QVERIFY(bar.widgetAtPosition(row, column + 1) != cell);
    QVERIFY(!bar.widgetAtPosition(-1, column));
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
    QCOMPARE(picked.first(), QVariantList({0, 2}));
}

void tst_VornControls::bellFlags()
{
    BellButton bell;
    QSignalSpy clicked(&bell, &QPushButton::clicked);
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
    ActivityLabel label(QStringLiteral("<b>x</b>"));
    QCOMPARE(label.textFormat(), Qt::PlainText);
    label.resize(40, 20);
    QSignalSpy clicked(&label, &ActivityLabel::clicked);
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicked.size(), 1);
}

QTEST_MAIN(tst_VornControls)
#include "tst_vorncontrols.moc"
