#include "vornauthenopt.h"

#include <QtTest>

#include <limits>

class tst_VornAuthenOpt : public QObject
{
    Q_OBJECT

private slots:
    void nobodySignedInAtFirst();
    void setUserIsReadBack();
};

void tst_VornAuthenOpt::nobodySignedInAtFirst()
{
    QCOMPARE(VornAuthenOpt::instance()->logUserInfo().userId, quint64(0));
    QVERIFY(VornAuthenOpt::instance()->getUserProfile().nickname.isEmpty());
}

void tst_VornAuthenOpt::setUserIsReadBack()
{
    VornAuthenOpt *opt = VornAuthenOpt::instance();
    QCOMPARE(opt, VornAuthenOpt::instance());
    opt->setLogUserInfo(VornAuthen::UserInfo{std::numeric_limits<quint64>::max()});
    opt->setUserProfile(VornAuthen::UserProfile{QString::fromUtf8("小明")});
    QCOMPARE(VornAuthenOpt::instance()->logUserInfo().userId, std::numeric_limits<quint64>::max());
    QCOMPARE(VornAuthenOpt::instance()->getUserProfile().nickname, QString::fromUtf8("小明"));
}

QTEST_GUILESS_MAIN(tst_VornAuthenOpt)
#include "tst_vornauthenopt.moc"
