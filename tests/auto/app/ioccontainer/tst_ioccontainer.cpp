/*
 * Checks a container that maps names to page creators. The tests register tagged creators, then
 * ask for pages by name and read the tag back from the object name to see which creator ran.
 * Unknown or repeated names must give std::invalid_argument with a fixed text, a stored value of
 * another type std::bad_cast, and an empty creator std::bad_function_call. Each test builds its
 * own container, so no registration carries over.
 */
#include "basepage.h"
#include "ioccontainer.h"

#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>
#include <typeinfo>

namespace {

// The lambda holds its own copy of the tag, so the creator stays valid after this call returns.
// The caller owns the page unless a parent takes it.
IocContainer::PageCreator namedPage(const QString &tag)
{
    return [tag](QWidget *parent, QString name) {
        auto *page = new BasePage(parent, name);
        page->setObjectName(tag);
        return page;
    };
}

} // namespace

class tst_IocContainer : public QObject
{
    Q_OBJECT

private slots:
    void createsWithParentAndName();
    void lookupFailures_data();
    void lookupFailures();
    void duplicateKeepsFirst();
    void wrongTypeIsBadCast();
    void emptyFunction();
};

void tst_IocContainer::createsWithParentAndName()
{
    IocContainer ioc;
    ioc.registerCreator("StockDetailPage", namedPage(QStringLiteral("detail")));
    QWidget parent;
    // Declared after the parent, the page is destroyed first and detaches itself, so the parent
    // doesn't delete it again.
    std::unique_ptr<BasePage> page(ioc.create("StockDetailPage", &parent, QStringLiteral("stock_detail_page")));
    QVERIFY(page);
    QCOMPARE(page->parentWidget(), &parent);
    QCOMPARE(page->getPath(), QStringLiteral("stock_detail_page"));
    QCOMPARE(page->objectName(), QStringLiteral("detail"));
}

void tst_IocContainer::lookupFailures_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("never registered") << QByteArray("QuoteListPage");
    QTest::newRow("letter case differs") << QByteArray("homepage");
    // A null QByteArray becomes an empty std::string, so this looks up "".
    QTest::newRow("empty name") << QByteArray();
    QTest::newRow("trailing space") << QByteArray("HomePage ");
}

void tst_IocContainer::lookupFailures()
{
    QFETCH(QByteArray, name);
    IocContainer ioc;
    ioc.registerCreator("HomePage", namedPage(QStringLiteral("home")));
    QVERIFY(!ioc.contains(name.toStdString()));
    try {
        delete ioc.create(name.toStdString(), nullptr, QStringLiteral("x"));
        QFAIL("no exception");
    } catch (const std::invalid_argument &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("对象没有向IOC容器注册"));
    }
}

void tst_IocContainer::duplicateKeepsFirst()
{
    IocContainer ioc;
    ioc.registerCreator("HomePage", namedPage(QStringLiteral("first")));
    try {
        ioc.registerCreator("HomePage", namedPage(QStringLiteral("second")));
        QFAIL("no exception");
    } catch (const std::invalid_argument &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("不允许重复注册对象到Ioc容器"));
    }
    // The rejected second call must leave the first entry usable, so the tag read back is "first",
    // not "second".
    std::unique_ptr<BasePage> page(ioc.create("HomePage", nullptr, QStringLiteral("home_page")));
    QCOMPARE(page->objectName(), QStringLiteral("first"));
}

void tst_IocContainer::wrongTypeIsBadCast()
{
    IocContainer ioc;
    // A creator of a slightly different signature is another type too.
    ioc.registerAny("Number", Any(42));
    // The function is empty as well, so std::bad_cast here shows that the type is checked before
    // anything is called.
    ioc.registerAny("OtherSignature", Any(std::function<BasePage *(QWidget *)>()));
    for (const char *name : {"Number", "OtherSignature"}) {
        try {
            delete ioc.create(name, nullptr, QStringLiteral("x"));
            QFAIL("no exception");
        } catch (const std::bad_cast &e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("bad cast"));
        }
    }
}

void tst_IocContainer::emptyFunction()
{
    IocContainer ioc;
    // Registration accepts an empty creator; the exception comes only when create calls it.
    ioc.registerCreator("Empty", IocContainer::PageCreator());
    QVERIFY_EXCEPTION_THROWN(ioc.create("Empty", nullptr, QString()), std::bad_function_call);
}

QTEST_MAIN(tst_IocContainer)
#include "tst_ioccontainer.moc"
