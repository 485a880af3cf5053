// The chat window of the title bar's chat button, hosting the customer chat
// page against the quote-server peer.

#include "kesclient/keschatclient.h"
#include "kesclient/keszgwnd.h"
#include "kesclient/userconverstationpanel.h"

#include "chatpanel/chatpanel.h"
#include "clientsocket/packctrl.h"
#include "clientsocket/rsasignature.h"
#include "datamgr/iminnerdatamgr.h"
#include "globalpopwndmgr/globalpopwndmgr.h"
#include "helpers/failurebox.h"
#include "immsgmanager/immsghistory.h"
#include "immsgmanager/immsgmanager.h"
#include "lists/conversation/customerconversationlistview.h"
#include "packetprocessor/packetprocessor.h"
#include "chatpeerlink.h"
#include "quotepeerprocess.h"
#include "requestsweep.h"
#include "titlebar.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"

#include <QtTest>

#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

using namespace Imx;

namespace {

constexpr int kEventTimeoutMs = 10000;
constexpr quint64 kOwn = 880062;
constexpr quint64 kFirst = 711;
constexpr quint64 kSecond = 712;
constexpr quint64 kNoUser = ~quint64(0);

void setContacts()
{
    QVector<InnerCustomer> vec;
    QMap<quint64, InnerCustomer> map;
    QVector<UserItem> rows;
    quint32 time = 1800000000u;
    for (quint64 uid : {kFirst, kSecond}) {
        InnerCustomer inner;
        inner.customer.userinfo.uid = uid;
        inner.customer.valid = 1;
        vec.append(inner);
        map.insert(uid, inner);
        UserItem row;
        row.uid = uid;
        row.msgTime = time--;
        row.valid = 1;
        rows.append(row);
    }
    ImInnerDataMgr::instance()->setMailList(vec, map);
    ImInnerDataMgr::instance()->setConversationVec(rows);
}

} // namespace

class tst_KesChatClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void windowShape();
    void hidingDeactivatesAndAfterActiveRestarts_data();
    void hidingDeactivatesAndAfterActiveRestarts();
    void registeredWhileAlive();

private:
    QuotePeerProcess *m_peer = nullptr;
    PacketProcessor *m_processor = nullptr;
    QTemporaryDir m_base;
};

void tst_KesChatClient::initTestCase()
{
    QVERIFY(m_base.isValid());
    VornObject::init();
    VornUserDataMgr::getInstance()->setBaseDir(m_base.path());
    VornUserDataMgr::getInstance()->setCurrentUserId(QString::number(kOwn));
    IMMsgHistory::setWarningHandler([](const QString &, const QString &) {});
    IMMsgHistory::instance()->setCachePath(m_base.path() + QStringLiteral("/user"));
    Vorncfg::getInstance()->setClientVersionType(1);

    m_peer = new QuotePeerProcess;
    QVERIFY2(m_peer->start(), qPrintable(m_peer->errorString()));
    for (int cmd : {20002, 20008})
        QVERIFY(m_peer->commandAndWait(QJsonObject{{"op", "reply"}, {"cmd", cmd}, {"reply", QJsonArray()}},
                                       kEventTimeoutMs));
    QVERIFY(ChatPeerLink::connectAndLogIn(m_peer, m_processor, kOwn, 3 * kEventTimeoutMs));
    FailureBox::setTestHook([](const QString &, const QString &) {});
    setContacts();
}

void tst_KesChatClient::cleanupTestCase()
{
    FailureBox::setTestHook({});
    IMMsgHistory::instance()->unInit();
    delete m_processor;
    delete m_peer;
}

void tst_KesChatClient::windowShape()
{
    RequestSweep sweep(1000000);
    KesChatClient window;
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.minimumSize(), QSize(800, 600));
    QVERIFY(window.width() >= 800 && window.height() >= 600);
    QVERIFY(window.parent() == nullptr);
    TitleBar *title = window.getTilte();
    QVERIFY(title);
    QCOMPARE(title->objectName(), QStringLiteral("KesChatWnd"));
    QCOMPARE(title->height(), 30);
    QVERIFY(title->titleLabel());
    QCOMPARE(title->titleLabel()->text(), QStringLiteral("青语"));
    QCOMPARE(window.windowTitle(), QStringLiteral("青语"));
    QVERIFY(window.zgWnd());
    QVERIFY(window.zgWnd()->isVisible());
    QVERIFY(window.zgWnd()->isAncestorOf(window.zgWnd()->chatPanel()));
    QVERIFY(window.isAncestorOf(window.zgWnd()));
    // Movable and resizable.
    QCOMPARE(window.windowsFlags(), 3);
}

void tst_KesChatClient::hidingDeactivatesAndAfterActiveRestarts_data()
{
    QTest::addColumn<bool>("closeInsteadOfHide");
    QTest::newRow("hide") << false;
    QTest::newRow("close") << true;
}

void tst_KesChatClient::hidingDeactivatesAndAfterActiveRestarts()
{
    QFETCH(bool, closeInsteadOfHide);
    // The conversation body leaves its requests pending when it is deleted.
    RequestSweep sweep(closeInsteadOfHide ? 2000000 : 3000000);
    KesChatClient window;
    CustomerConversationListView *list = window.zgWnd()->conversationPanel()->adviserList();
    QSignalSpy picks(window.zgWnd()->conversationPanel(), &UserConverstationPanel::signalChangeUserId);

    // The way the title bar opens it.
    window.showNormal();
    window.activateWindow();
    window.afterActive();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE_WITH_TIMEOUT(list->currentUid(), kFirst, kEventTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(window.zgWnd()->chatPanel()->currentUserId(), qulonglong(kFirst), kEventTimeoutMs);

    if (closeInsteadOfHide)
        window.close();
    else
        window.hide();
    QCOMPARE(list->currentUid(), kNoUser);

    window.showNormal();
    window.afterActive();
    QTRY_COMPARE_WITH_TIMEOUT(list->currentUid(), kFirst, kEventTimeoutMs);
    QVERIFY(picks.size() >= 2);
}

void tst_KesChatClient::registeredWhileAlive()
{
    RequestSweep sweep(4000000);
    QPointer<KesChatClient> window = new KesChatClient(nullptr);
    QVERIFY(GlobalPopWndMgr::instance().windows().contains(window.data()));
    KesChatClient *raw = window.data();
    delete window.data();
    QVERIFY(!GlobalPopWndMgr::instance().windows().contains(raw));
}

QTEST_MAIN(tst_KesChatClient)
#include "tst_keschatclient.moc"
