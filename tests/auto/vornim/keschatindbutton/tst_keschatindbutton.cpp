// The chat button's unread dot, read from the painted pixels, and the chat
// cache it starts and stops with the quote link. Chat requests go to the
// request manager's recorder, so no server is needed.
#include "entry/keschatindbutton.h"

#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"
#include "threadpool/threadpool.h"
#include "vornauthenopt.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"

#include <QtTest>

using Imx::ImInnerDataMgr;
using Imx::KesChatIndButton;

namespace {

constexpr quint64 kOwn = 660071;
constexpr int kEditionCustomer = 1;

enum class Dot { None, Red, Green };

} // namespace

Q_DECLARE_METATYPE(Dot)

class tst_KesChatIndButton : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noUnreadNoDotNoTimer();
    void unreadBlinksGreenFirst();
    void burstKeepsOneTimerAndRestartsOnGreen();
    void lastReadClearsDotAndTimer_data();
    void lastReadClearsDotAndTimer();
    void linkDropClearsTheDotAndStopsTheCache();
    void readyStartsTheCacheForAccountLoginsOnly_data();
    void readyStartsTheCacheForAccountLoginsOnly();

private:
    Dot dotOf(KesChatIndButton &button);
    void tick(KesChatIndButton &button);

    QTemporaryDir m_dir;
    std::unique_ptr<KesChatIndButton> m_button;
    int m_requests = 0;
};

void tst_KesChatIndButton::initTestCase()
{
    QVERIFY(m_dir.isValid());
    VornUserDataMgr::getInstance()->setBaseDir(m_dir.path() + QStringLiteral("/base"));
    VornUserDataMgr::getInstance()->setCurrentUserId(QString::number(kOwn));
    ThreadPool::GetInstance()->Init(2);
    Vorncfg::getInstance()->setClientVersionType(kEditionCustomer);
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setPacketProcessor(nullptr);
    manager->requestSender()->setUserId(kOwn);
    manager->initialization(m_dir.path() + QStringLiteral("/user"));
}

void tst_KesChatIndButton::init()
{
    m_requests = 0;
    IMMsgManager::instance()->setRequestRecorderForTest([this](const IMMsgManager::TestRequest &) { ++m_requests; });
    Imx::FailureBox::setTestHook([](const QString &, const QString &) {});
    m_button = std::make_unique<KesChatIndButton>(QStringLiteral("聊天"));
    m_button->setFixedSize(50, 30);
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; }"));
    m_button->show();
}

void tst_KesChatIndButton::cleanup()
{
    m_button.reset();
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    cache->netIoReady(false);
    cache->setNormalMsgUnReadedMap({});
    cache->setDagnosticUnReadedMap({});
    IMMsgManager::instance()->setRequestRecorderForTest(nullptr);
    Imx::FailureBox::setTestHook(nullptr);
    VornAuthenOpt::instance()->resetForTest();
}

Dot tst_KesChatIndButton::dotOf(KesChatIndButton &button)
{
    const QImage image = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect dot = button.dotRectForTest();
    const QColor centre = image.pixelColor(dot.center());
    // The whole 6 x 6 box and nothing right of it.
    const QColor corner = image.pixelColor(dot.right() + 2, dot.center().y());
    if (corner != QColor(Qt::white))
        return Dot::None;
    if (centre == QColor(Qt::red))
        return Dot::Red;
    if (centre == QColor(Qt::green))
        return Dot::Green;
    return Dot::None;
}

void tst_KesChatIndButton::tick(KesChatIndButton &button)
{
    QTimerEvent event(button.blinkTimerIdForTest());
    QCoreApplication::sendEvent(&button, &event);
}

void tst_KesChatIndButton::noUnreadNoDotNoTimer()
{
    m_button->drawMsgFlag();
    QCOMPARE(dotOf(*m_button), Dot::None);
    QCOMPARE(m_button->blinkTimerIdForTest(), -1);
    QVERIFY(m_button->text() == QStringLiteral("聊天"));
}

void tst_KesChatIndButton::unreadBlinksGreenFirst()
{
    ImInnerDataMgr::instance()->setNormalMsgUnReadedMap({{7001, 2}});
    QVERIFY(m_button->blinkTimerIdForTest() != -1);
    QCOMPARE(dotOf(*m_button), Dot::Red); // the start colour until the first tick
    tick(*m_button);
    QCOMPARE(dotOf(*m_button), Dot::Green);
    tick(*m_button);
    QCOMPARE(dotOf(*m_button), Dot::Red);
    tick(*m_button);
    QCOMPARE(dotOf(*m_button), Dot::Green);
    // The real timer ticks once a second.
    const QColor before = m_button->dotColorForTest();
    QTRY_VERIFY_WITH_TIMEOUT(m_button->dotColorForTest() != before, 2500);
}

void tst_KesChatIndButton::burstKeepsOneTimerAndRestartsOnGreen()
{
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    cache->setNormalMsgUnReadedMap({{7001, 1}});
    const int timer = m_button->blinkTimerIdForTest();
    tick(*m_button);
    tick(*m_button);
    QCOMPARE(dotOf(*m_button), Dot::Red);
    cache->setNormalMsgUnReaded(7001, 2);
    cache->setDagnosticUnReadedMap({{7002, 1}});
    cache->setNormalMsgUnReaded(7001, 4);
    QCOMPARE(m_button->blinkTimerIdForTest(), timer);
    tick(*m_button);
    QCOMPARE(dotOf(*m_button), Dot::Green);
}

void tst_KesChatIndButton::lastReadClearsDotAndTimer_data()
{
    QTest::addColumn<bool>("diagnosis");
    QTest::newRow("ordinary") << false;
    QTest::newRow("diagnosis") << true;
}

void tst_KesChatIndButton::lastReadClearsDotAndTimer()
{
    QFETCH(bool, diagnosis);
    ImInnerDataMgr *cache = ImInnerDataMgr::instance();
    diagnosis ? cache->setDagnosticUnReadedMap({{7001, 1}}) : cache->setNormalMsgUnReadedMap({{7001, 1}});
    tick(*m_button);
    QCOMPARE(dotOf(*m_button), Dot::Green);
    diagnosis ? cache->setDagnosticUnReaded(7001, 0) : cache->setNormalMsgUnReaded(7001, 0);
    QCOMPARE(m_button->blinkTimerIdForTest(), -1);
    QCOMPARE(dotOf(*m_button), Dot::None);
}

void tst_KesChatIndButton::linkDropClearsTheDotAndStopsTheCache()
{
    VornAuthenOpt::instance()->setLoginState(VornAuthenOpt::Account);
    IMMsgManager *manager = IMMsgManager::instance();
    const int listeners = manager->msgListenerCountForTest();
    m_button->onNetIoReady(true);
    QCOMPARE(manager->msgListenerCountForTest(), listeners + 1);
    ImInnerDataMgr::instance()->setNormalMsgUnReadedMap({{7001, 3}});
    QCOMPARE(dotOf(*m_button), Dot::Red);
    m_button->onNetIoReady(false);
    QCOMPARE(dotOf(*m_button), Dot::None);
    QCOMPARE(m_button->blinkTimerIdForTest(), -1);
    QCOMPARE(manager->msgListenerCountForTest(), listeners);
    QCOMPARE(ImInnerDataMgr::instance()->getNormalMsgUnReadedCount(), 0);
}

void tst_KesChatIndButton::readyStartsTheCacheForAccountLoginsOnly_data()
{
    QTest::addColumn<int>("loginState");
    QTest::addColumn<bool>("started");
    QTest::newRow("not logged in") << int(VornAuthenOpt::NotLoggedIn) << false;
    QTest::newRow("anonymous") << int(VornAuthenOpt::Anonymous) << false;
    QTest::newRow("account") << int(VornAuthenOpt::Account) << true;
}

void tst_KesChatIndButton::readyStartsTheCacheForAccountLoginsOnly()
{
    QFETCH(int, loginState);
    QFETCH(bool, started);
    VornAuthenOpt::instance()->setLoginState(loginState);
    IMMsgManager *manager = IMMsgManager::instance();
    const int listeners = manager->msgListenerCountForTest();
    m_button->onNetIoReady(true);
    QCOMPARE(manager->msgListenerCountForTest(), listeners + (started ? 1 : 0));
    // A started cache asks the server for the own profile at once.
    QCOMPARE(m_requests > 0, started);
}

QTEST_MAIN(tst_KesChatIndButton)
#include "tst_keschatindbutton.moc"
