// The chat library's page registry: one process-wide container, unknown
// names and second registrations refused with the container's messages.

#include "entry/pagefactory.h"
#include "entry/vornim.h"

#include "basepage.h"
#include "vornobject.h"

#include <QtTest>

#include <stdexcept>
#include <type_traits>

// Checks the container behind Imx::PageFactory::getIoc(): which page class a registered name
// yields, and how std::invalid_argument answers an unknown or repeated name. The tests share that
// one container, so a registration made in one slot is still there for the slots that run later.
// Pages are created under a QWidget on the stack, which deletes them when the test returns, also
// when a check fails halfway.
class TstImPageFactory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VornObject::init(); }
    void oneContainerPerProcess();
    void namesCreateTheirPages_data();
    void namesCreateTheirPages();
    void unknownNameThrows();
    void secondRegistrationThrowsAndKeepsFirst();
    void markerClassHoldsNothing();
};

void TstImPageFactory::oneContainerPerProcess()
{
    IocContainer *first = Imx::PageFactory::getIoc();
    QVERIFY(first);
    QCOMPARE(Imx::PageFactory::getIoc(), first);
}

void TstImPageFactory::namesCreateTheirPages_data()
{
    QTest::addColumn<QByteArray>("name");
    // The registered name has no namespace, while Qt's class name has one: "KesZGWnd" must yield
    // "Imx::KesZGWnd".
    QTest::addColumn<QByteArray>("className");
    QTest::newRow("adviser chat") << QByteArray("IMMessagePage") << QByteArray("Imx::IMMessagePage");
    QTest::newRow("contacts") << QByteArray("MailListPage") << QByteArray("Imx::MailListPage");
    QTest::newRow("group sending") << QByteArray("GroupSendingPage") << QByteArray("Imx::GroupSendingPage");
    QTest::newRow("diagnosis") << QByteArray("DiagnosticStocksPage") << QByteArray("Imx::DiagnosticStocksPage");
    QTest::newRow("customer chat") << QByteArray("KesZGWnd") << QByteArray("Imx::KesZGWnd");
}

void TstImPageFactory::namesCreateTheirPages()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, className);
    QWidget parent;
    BasePage *page = Imx::PageFactory::getIoc()->create(name.constData(), &parent, QStringLiteral("bus_name"));
    QVERIFY(page);
    // The pointer is a plain BasePage, so the virtual metaObject() is what tells which class was
    // really built.
    QCOMPARE(QByteArray(page->metaObject()->className()), className);
    QCOMPARE(page->getPath(), QStringLiteral("bus_name"));
    QCOMPARE(page->parentWidget(), &parent);
}

void TstImPageFactory::unknownNameThrows()
{
    QWidget parent;
    try {
        Imx::PageFactory::getIoc()->create("ChatPanel", &parent, QStringLiteral("chat_panel"));
        QFAIL("no exception");
    } catch (const std::invalid_argument &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("对象没有向IOC容器注册"));
    }
    // A refused name must not leave a half-made child on the parent.
    QVERIFY(parent.children().isEmpty());
}

void TstImPageFactory::secondRegistrationThrowsAndKeepsFirst()
{
    IocContainer *ioc = Imx::PageFactory::getIoc();
    // Registers a stand-by creator only if the name is still free; without this check a name
    // already taken would throw here, outside the try block.
    if (!ioc->contains("IMMessagePage")) {
        ioc->registerCreator("IMMessagePage", [](QWidget *parent, QString name) -> BasePage * {
            auto *page = new BasePage(parent, name);
            page->setObjectName(QStringLiteral("first"));
            return page;
        });
    }
    QWidget parent;
    BasePage *before = ioc->create("IMMessagePage", &parent, QStringLiteral("im_page_a"));
    QVERIFY(before);
    // Both names are needed: where the creator above was used, "first" and "second" are each a
    // BasePage and differ only in objectName.
    const QString firstClass = QString::fromLatin1(before->metaObject()->className());
    const QString firstName = before->objectName();

    try {
        ioc->registerCreator("IMMessagePage", [](QWidget *parent, QString name) -> BasePage * {
            auto *page = new BasePage(parent, name);
            page->setObjectName(QStringLiteral("second"));
            return page;
        });
        QFAIL("no exception");
    } catch (const std::invalid_argument &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("不允许重复注册对象到Ioc容器"));
    }
    // A new path under the same name shows that the first creator still runs and gets the
    // arguments of this call.
    BasePage *after = ioc->create("IMMessagePage", &parent, QStringLiteral("im_page_b"));
    QCOMPARE(QString::fromLatin1(after->metaObject()->className()), firstClass);
    QCOMPARE(after->objectName(), firstName);
    QCOMPARE(after->getPath(), QStringLiteral("im_page_b"));
    QCOMPARE(after->parentWidget(), &parent);
}

void TstImPageFactory::markerClassHoldsNothing()
{
    static_assert(std::is_default_constructible<Imx::VornIm>::value, "default constructor");
    static_assert(std::is_copy_assignable<Imx::VornIm>::value, "copy assignment");
    Imx::VornIm a;
    Imx::VornIm b;
    b = a;
    // A C++ object takes at least one byte, so this bound leaves room for no pointer or virtual
    // table.
    QVERIFY(sizeof(Imx::VornIm) <= 1);
}

QTEST_MAIN(TstImPageFactory)
#include "tst_impagefactory.moc"
