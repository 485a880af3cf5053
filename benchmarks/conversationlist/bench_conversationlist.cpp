// The adviser's conversation list with 5,000 conversations: a message notice
// from a peer whose row is out of sight, and one last-message reply for the
// rows on screen, each against one model reset of the same rows in the same
// run. Requests are held by the request manager's recorder, not sent.
//
// Run: QT_QPA_PLATFORM=offscreen ./bench_conversationlist

#include "datamgr/iminnerdatamgr.h"
#include "immsgmanager/immsgmanager.h"
#include "lists/conversation/conversationlistprovider.h"
#include "lists/conversation/conversationlistview.h"
#include "lists/conversation/conversationmodel.h"
#include "vorncfg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <cstdio>

using namespace Imx;

namespace {

constexpr auto kConversations = 5000;
constexpr auto kRounds = 50;
constexpr auto kEditionAdviser = 4;
constexpr quint32 kNow = 1800000000u;

// Puts the same uids, 1 to 5000, into the customer list, its map and the conversation rows, so
// each conversation has a customer with a name.
void fillCache()
{
    QVector<InnerCustomer> vec;
    QMap<quint64, InnerCustomer> map;
    QVector<UserItem> rows;
    for (int i = 1; i <= kConversations; ++i) {
        InnerCustomer inner;
        inner.customer.userinfo.uid = quint64(i);
        inner.customer.userinfo.name = QStringLiteral("customer %1").arg(i).toStdString();
        vec.append(inner);
        map.insert(quint64(i), inner);
        UserItem row;
        row.uid = quint64(i);
        // A higher uid means an older conversation: uid 1 gets 1799999999 and uid 5000 gets
        // 1799995000, so the rows are handed over newest first.
        row.msgTime = kNow - quint32(i);
        rows.append(row);
    }
    ImInnerDataMgr::instance()->setMailList(vec, map);
    ImInnerDataMgr::instance()->setConversationVec(rows);
}

// Mean time of one round in milliseconds: 100,000,000 ns over 50 rounds gives 2.0.
double msPer(qint64 ns, int count)
{
    return double(ns) / 1e6 / count;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Vorncfg::getInstance()->setClientVersionType(kEditionAdviser);
    unsigned int lastId = 0;
    // Keeps the id of the latest request with command 20002, because the replies injected further
    // down must carry the id of a request the view made. The lambda refers to a local of main, so
    // it must be removed before main returns.
    IMMsgManager::instance()->setRequestRecorderForTest(
        [&lastId](const IMMsgManager::TestRequest &request) {
            if (request.cmd == 20002)
                lastId = request.id;
        });
    fillCache();

    ConversationListView view(nullptr, QStringLiteral("bench/conversations"));
    // A fixed row height keeps the number of visible rows steady: 600 pixels hold a little over
    // nine rows of 65.
    view.setStyleSheet(QStringLiteral("QListView::item { height: 65px; }"));
    view.resize(250, 600);
    view.show();
    view.afterActive();
    app.processEvents();
    // Taken after activation and before any notice, so the resets below set the rows the view
    // itself started with.
    const QVector<UserItem> rows = view.provider()->conversations();

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kRounds; ++i)
        view.conversationModel()->setConversations(rows);
    const double reset = msPer(timer.nsecsElapsed(), kRounds);

    // Each notice comes from another peer far below the rows on screen.
    timer.restart();
    for (int i = 0; i < kRounds; ++i) {
        MsgNotice notice;
        // Runs from uid 5000 down to 4951, the oldest conversations filled in. A repeated uid
        // could find its row already moved by an earlier notice.
        notice.fromuid = quint64(kConversations - i);
        view.msgNoticeCallBack(notice);
    }
    const double notice = msPer(timer.nsecsElapsed(), kRounds);

    GetMsgResponse reply;
    for (int i = 0; i < 12; ++i) {
        MsgResponseData entry;
        // Read from the provider after the notices, so the reply names the peers that are first in
        // the list now, not those that were first at the start. The list must hold at least 12
        // rows for at().
        entry.requid = view.provider()->conversations().at(i).uid;
        MsgData record;
        record.svr_msg_type = 0;
        record.cli_msg_type = 13;
        record.fromuid = entry.requid;
        record.msgtime = kNow;
        entry.detail_data.append(record);
        reply.msgdata.append(entry);
    }
    qint64 replyNs = 0;
    for (int i = 0; i < kRounds; ++i) {
        // Runs before the clock restarts, so its cost is left out; a request it makes updates
        // lastId, and the reply then answers the newest one.
        view.slotCurrentRangeChanged();
        timer.restart();
        IMMsgManager::instance()->injectReplyForTest(lastId, reply);
        // Adds up the injections alone, unlike the two loops above, which are timed as a whole.
        replyNs += timer.nsecsElapsed();
    }
    const double replyMs = msPer(replyNs, kRounds);

    std::printf("conversations: %d, rows on screen: %d\n", kConversations,
                view.verticalScrollBar()->pageStep() + 1);
    std::printf("model reset:            %8.3f ms (baseline 1.00)\n", reset);
    std::printf("notice from hidden peer: %8.3f ms (%.2f x reset)\n", notice, notice / reset);
    std::printf("last-message reply:      %8.3f ms (%.2f x reset)\n", replyMs, replyMs / reset);
    view.afterDeactive();
    // Comes after the view is deactivated, so requests made on the way out still reach the
    // recorder, and before lastId goes away, since the manager is not owned by main and would keep
    // a dangling reference.
    IMMsgManager::instance()->setRequestRecorderForTest(nullptr);
    return 0;
}
