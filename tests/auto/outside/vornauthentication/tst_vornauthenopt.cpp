/*
 * Drives two process-wide objects, one for the signed-in user and one for watch-list groups, by
 * telling each what its server will answer and then issuing the query. The point checked again and
 * again is the order: an answer that has been set is not visible until a query has fetched it, and
 * a failed query leaves nothing behind. Both objects and the call log outlive a single test, so
 * init() puts all three back before each one.
 */
#include "outsidecalllog.h"
#include "vornauthenopt.h"
#include "zxstockgroupopt.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <limits>

class tst_VornAuthenOpt : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void nobodySignedInAtFirst();
    void setUserIsReadBack();
    void waitForFinshedReturnsOnceAnswered_data();
    void waitForFinshedReturnsOnceAnswered();
    void queriesEndLaterWithCommandFinished();
    void bannersAndProduct();
    void watchListGroupsInMemory();
    void sslFlagIsRecorded();
};

void tst_VornAuthenOpt::init()
{
    // QtTest runs this before each test function and each data row, so the rows do not depend on
    // their order.
    VornAuthenOpt::instance()->resetForTest();
    ZXStockGroupOpt::instance()->resetForTest();
    OutsideCallLog::clear();
}

void tst_VornAuthenOpt::nobodySignedInAtFirst()
{
    // User id 0 with an empty token is how nobody being signed in looks. The cast is there because
    // QCOMPARE wants the same type on both sides.
    QCOMPARE(VornAuthenOpt::instance()->logUserInfo().userId, quint64(0));
    QVERIFY(VornAuthenOpt::instance()->logUserInfo().token.isEmpty());
    QCOMPARE(VornAuthenOpt::instance()->m_loginState, 0);
    QVERIFY(VornAuthenOpt::instance()->getUserProfile().nickname.isEmpty());
}

void tst_VornAuthenOpt::setUserIsReadBack()
{
    VornAuthenOpt *opt = VornAuthenOpt::instance();
    QCOMPARE(opt, VornAuthenOpt::instance());
    // The largest 64-bit id, 18446744073709551615, would come back changed if it passed through a
    // signed or a 32-bit value on the way.
    opt->setLogUserInfo(VornAuthen::UserInfo{std::numeric_limits<quint64>::max(), QStringLiteral("t0k"), true});
    opt->setUserProfile(VornAuthen::UserProfile{QString::fromUtf8("小明"), QString(), QString()});
    QCOMPARE(VornAuthenOpt::instance()->logUserInfo().userId, std::numeric_limits<quint64>::max());
    QCOMPARE(VornAuthenOpt::instance()->logUserInfo().token, QStringLiteral("t0k"));
    QVERIFY(VornAuthenOpt::instance()->logUserInfo().initialPassword);
    QCOMPARE(VornAuthenOpt::instance()->getUserProfile().nickname, QString::fromUtf8("小明"));
}

void tst_VornAuthenOpt::waitForFinshedReturnsOnceAnswered_data()
{
    QTest::addColumn<bool>("serverOk");
    QTest::newRow("answered") << true;
    QTest::newRow("failed") << false;
}

void tst_VornAuthenOpt::waitForFinshedReturnsOnceAnswered()
{
    QFETCH(bool, serverOk);
    VornAuthenOpt *opt = VornAuthenOpt::instance();
    // This only prepares the answer: the permissions stay empty until queryPermission() has been
    // called and its answer has arrived.
    opt->setPermissionAnswer({{QStringLiteral("im")}, {QStringLiteral("mcgp")}}, serverOk);
    QVERIFY(opt->getUserPermissions().isEmpty());
    opt->queryPermission();
    // Nothing is held before the answer has arrived.
    QVERIFY(opt->getUserPermissions().isEmpty());
    QElapsedTimer timer;
    timer.start();
    // The result says whether the query succeeded. The 3000 ms are an upper limit, and the bound
    // of 2000 ms on the next line shows that the call returns on the answer instead of sitting the
    // limit out.
    QCOMPARE(opt->waitForFinshed(3000), serverOk);
    QVERIFY(timer.elapsed() < 2000);
    // After a failed query the permission is absent, although the prepared answer contained it.
    QCOMPARE(opt->hasPermission(QStringLiteral("mcgp")), serverOk);
    QVERIFY(!opt->hasPermission(QStringLiteral("golu")));
    // The logged text includes the argument, so a change of the timeout passed would show up here
    // as well.
    QCOMPARE(OutsideCallLog::entries(),
             QStringList({QStringLiteral("VornAuthenOpt::queryPermission"), QStringLiteral("VornAuthenOpt::waitForFinshed(3000)")}));
}

void tst_VornAuthenOpt::queriesEndLaterWithCommandFinished()
{
    VornAuthenOpt *opt = VornAuthenOpt::instance();
    opt->setUserProfile({QStringLiteral("nick"), QStringLiteral("138"), QStringLiteral("/h.png")});
    // Sets what the server will answer. getManualPcUrl() stays empty until queryManualPc() has
    // finished.
    opt->setManualPcUrl(QStringLiteral("https://example.invalid/manual"));
    QSignalSpy finished(opt, &VornAuthenOpt::commandFinished);
    const int profileId = opt->queryUserProfile();
    const int manualId = opt->queryManualPc();
    // Each query has its own id, by which a listener tells whose commandFinished it has received.
    QVERIFY(profileId != manualId);
    // The queries return before they finish. The signals come later from the event loop, which
    // leaves the caller time to note the ids.
    QVERIFY(finished.isEmpty());
    QVERIFY(opt->getManualPcUrl().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 60000);
    // The arguments are the query's id and a result, where 0 is success. The signals arrive in the
    // order the queries were made.
    QCOMPARE(finished.at(0), QVariantList({profileId, 0}));
    QCOMPARE(finished.at(1), QVariantList({manualId, 0}));
    QCOMPARE(opt->getUserProfile().mobile, QStringLiteral("138"));
    QCOMPARE(opt->getManualPcUrl(), QStringLiteral("https://example.invalid/manual"));
}

void tst_VornAuthenOpt::bannersAndProduct()
{
    VornAuthenOpt *opt = VornAuthenOpt::instance();
    // A type nobody has set yields an empty record, so the caller tests its type field.
    QVERIFY(opt->getBannerInfoByType(QStringLiteral("banner_popup_open")).type.isEmpty());
    opt->setBannerInfo(QStringLiteral("banner_popup_open"), {QStringLiteral("service_opening"), QStringLiteral("x")});
    QCOMPARE(opt->getBannerInfoByType(QStringLiteral("banner_popup_open")).type, QStringLiteral("service_opening"));
    // The state alone makes this a user without a product. Setting a current product further down
    // turns the answer to false while the state stays the same.
    opt->setLoginState(2);
    QVERIFY(opt->isLoginUserWithoutPoroduct());
    opt->setCurrentProduct({QStringLiteral("p1"), QStringLiteral("name")});
    QVERIFY(!opt->isLoginUserWithoutPoroduct());
    QCOMPARE(opt->getCurrentProductID().id, QStringLiteral("p1"));
}

void tst_VornAuthenOpt::watchListGroupsInMemory()
{
    ZXStockGroupOpt *groups = ZXStockGroupOpt::instance();
    // Groups and stocks are placed on the server's side first, so the local list is still empty
    // until qeuryOptionGroup() fetches it.
    groups->setServerGroups({{0, QStringLiteral("全部")}, {2, QStringLiteral("two")}});
    groups->setServerStocks(2, {QStringLiteral("sh600000")});
    QVERIFY(groups->getGroupItemVec().isEmpty());
    QVERIFY(groups->qeuryOptionGroup());
    QCOMPARE(groups->getGroupItemVec().size(), 2);
    QVERIFY(groups->queryZXStocks(2));
    QVERIFY(groups->isHas(2, QStringLiteral("sh600000")));
    QVERIFY(groups->addZXStock(2, QStringLiteral("sz000001"), true, nullptr));
    QCOMPARE(groups->getZXStock(2), QVector<QString>({QStringLiteral("sh600000"), QStringLiteral("sz000001")}));
    // Deleting from group 0 also takes the stock out of group 2, as the next check shows.
    QVERIFY(groups->delZXStock(0, QStringLiteral("sh600000"), true, nullptr));
    QVERIFY(!groups->isHas(2, QStringLiteral("sh600000")));

    groups->setServerAnswers(false);
    QString error;
    QVERIFY(!groups->queryZXStocks(2));
    // With the server silent the add fails, fills in the error text and leaves the local group as
    // it was. The stock is not added ahead of the answer.
    QVERIFY(!groups->addZXStock(2, QStringLiteral("sz000002"), true, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!groups->isHas(2, QStringLiteral("sz000002")));
}

void tst_VornAuthenOpt::sslFlagIsRecorded()
{
    VornAuthenOpt::instance()->setDisableSslVerify(true);
    QVERIFY(VornAuthenOpt::instance()->disableSslVerify());
    QCOMPARE(OutsideCallLog::entries(), QStringList{QStringLiteral("VornAuthenOpt::setDisableSslVerify(true)")});
}

// The queries need an event loop but no window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_VornAuthenOpt)
#include "tst_vornauthenopt.moc"
