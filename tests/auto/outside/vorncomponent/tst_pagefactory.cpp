/*
 * Creates pages through the PageFactory singleton by class name and checks the parent, path and
 * placeholder caption of each result. The _data slot fills a table, and Qt Test runs the slot of
 * the same base name once per row. A last slot checks that unknown names throw
 * std::invalid_argument.
 */
#include "pagefactory.h"

#include <QLabel>
#include <QtTest>

class tst_PageFactory : public QObject
{
    Q_OBJECT

private slots:
    void everyPageClassGivesItsPlaceholder_data();
    void everyPageClassGivesItsPlaceholder();
    void otherNamesAreNotRegistered();
};

void tst_PageFactory::everyPageClassGivesItsPlaceholder_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("pageName");
    QTest::addColumn<QString>("caption");
    QTest::newRow("0") << "HomePage" << "home_page" << QStringLiteral("首页");
    QTest::newRow("1") << "OptionStockPage" << "option_stock_page" << QStringLiteral("自选");
    QTest::newRow("2") << "QuoteListPage" << "quote_list_page" << QStringLiteral("行情");
    QTest::newRow("3") << "StockDetailPage" << "stock_detail_page" << QStringLiteral("个股");
    QTest::newRow("4") << "BlockListPage" << "block_list_page" << QStringLiteral("板块");
    QTest::newRow("7") << "DataCenterPage" << "data_center_page" << QStringLiteral("数据");
    QTest::newRow("8") << "StrategyCenterPage" << "strategy_center_page" << QStringLiteral("策略");
    // The page name is passed separately and need not follow from the class name: InfoMasterPage
    // is created here as info_center_page.
    QTest::newRow("6") << "InfoMasterPage" << "info_center_page" << QStringLiteral("资讯");
    QTest::newRow("10") << "QActivePage" << "activity_center_page" << QStringLiteral("活动");
    QTest::newRow("13") << "LiveBroadcastPage" << "livebroadcast_page" << QStringLiteral("直播");
    QTest::newRow("12") << "ProductInfoWnd" << "my_counter_number_page" << QStringLiteral("个人中心");
}

void tst_PageFactory::everyPageClassGivesItsPlaceholder()
{
    QFETCH(QString, className);
    QFETCH(QString, pageName);
    QFETCH(QString, caption);
    // The parent lives on the stack and owns the page, so the page and its label are deleted with
    // it at the end of each row.
    QWidget parent;
    BasePage *page = PageFactory::getIoc()->create(className.toStdString(), &parent, pageName);
    QVERIFY(page);
    QCOMPARE(page->parentWidget(), &parent);
    QCOMPARE(page->getPath(), pageName);
    auto *label = page->findChild<QLabel *>(QStringLiteral("placeholderCaption"));
    QVERIFY(label);
    QCOMPARE(label->text(), caption);
}

void tst_PageFactory::otherNamesAreNotRegistered()
{
    QWidget parent;
    // Differs from the registered HomePage only in case, so the lookup has to be case-sensitive.
    QVERIFY_EXCEPTION_THROWN(PageFactory::getIoc()->create("homepage", &parent, QStringLiteral("x")), std::invalid_argument);
    QVERIFY_EXCEPTION_THROWN(PageFactory::getIoc()->create("AboutPage", &parent, QStringLiteral("x")), std::invalid_argument);
}

QTEST_MAIN(tst_PageFactory)
#include "tst_pagefactory.moc"
