// The chat cache under load, against a scripted server (the request
// manager's recorder and injector): contact loads of 1k, 10k and 50k
// customers; a load of 5,000 as a ratio to converting and storing the same
// customers straight into a vector and a map, measured in the same run; and
// pushed notices from distinct contacts, each opening a new
// conversation, as microseconds per notice at 1k and at 10k conversations
// and as a ratio to appending the same number of rows to a std::vector.

#include "benchtiming.h"
#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "helpers/imhelpers.h"
#include "immsgmanager/immsgmanager.h"
#include "immsgmanager/imreqmsg.h"
#include "vorncfg.h"
#include "vornuserdatamgr.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

constexpr quint64 kOwn = 424200;
constexpr quint64 kFirstCustomer = 1000000;
constexpr int kEditionAdviser = 4;
constexpr int kRounds = 3;
constexpr int kTimedNotices = 1000;
constexpr int kCachedContacts = 5000;
constexpr int kCachedRounds = 9;

QList<IMMsgManager::TestRequest> s_requests;

Customer customer(int i)
{
    Customer c;
    c.userinfo.uid = kFirstCustomer + quint64(i);
    c.userinfo.name = "customer " + std::to_string(i);
    c.userinfo.nickname = "nick " + std::to_string(i);
    c.userinfo.url = "http://127.0.0.1:9/head/" + std::to_string(i) + ".png";
    c.valid = 1;
    c.remark = "remark";
    return c;
}

unsigned int pendingId(int cmd)
{
    for (int i = s_requests.size() - 1; i >= 0; --i) {
        if (s_requests.at(i).cmd == cmd && IMMsgManager::instance()->isPendingForTest(s_requests.at(i).id))
            return s_requests.at(i).id;
    }
    return 0;
}

// Drops the connection, so the next connect starts the contact load over.
void disconnect()
{
    Imx::ImInnerDataMgr::instance()->netIoReady(false);
    s_requests.clear();
}

// Connect, answer the own record and every contact page.
void connectAndAnswer(const QVector<GetAllCustomersResponse> &pages)
{
    Imx::ImInnerDataMgr::instance()->netIoReady(true);
    GetStaffIdentityResponse self;
    self.staff.userinfo.uid = kOwn;
    IMMsgManager::instance()->injectReplyForTest(pendingId(21009), self);
    for (const GetAllCustomersResponse &page : pages)
        IMMsgManager::instance()->injectReplyForTest(pendingId(21003), page);
}

void load(const QVector<GetAllCustomersResponse> &pages)
{
    disconnect();
    connectAndAnswer(pages);
}

QVector<GetAllCustomersResponse> pagesOf(int customers)
{
    QVector<GetAllCustomersResponse> pages;
    for (int first = 0; first <= customers; first += 100) {
        GetAllCustomersResponse page;
        for (int i = first; i < std::min(customers, first + 100); ++i)
            page.customers << customer(i);
        pages << page;
    }
    return pages;
}

// Pushes `count` notices from contacts first..first+count-1.
void notices(int first, int count)
{
    MsgNotice n;
    n.touid = kOwn;
    for (int i = first; i < first + count; ++i) {
        n.fromuid = kFirstCustomer + quint64(i);
        n.svrmsgid = i;
        IMMsgManager::instance()->injectMsgNoticeForTest(1, n);
    }
}

// Notices at a list of `rows` conversations: the list is filled first, then
// kTimedNotices more are timed. Microseconds per notice, best of the rounds.
double perNoticeAt(int rows, const QVector<GetAllCustomersResponse> &pages)
{
    const qint64 best = bench::bestOf(
        kRounds,
        [&] {
            load(pages);
            notices(0, rows);
            Imx::ImInnerDataMgr::instance()->getConversationVec();
        },
        [&] { notices(rows, kTimedNotices); });
    return double(best) / 1000.0 / kTimedNotices;
}

// The least any load of these pages does: each customer converted once and
// stored in a list and a map.
qint64 directStore(const QVector<GetAllCustomersResponse> &pages)
{
    QVector<Imx::InnerCustomer> vec;
    QMap<quint64, Imx::InnerCustomer> map;
    return bench::bestOf(
        kCachedRounds,
        [&] {
            vec = QVector<Imx::InnerCustomer>();
            map.clear();
        },
        [&] {
            for (const GetAllCustomersResponse &page : pages) {
                for (const Customer &c : page.customers) {
                    const Imx::InnerCustomer inner = toInnerCustomer(c);
                    vec.append(inner);
                    map.insert(c.userinfo.uid, inner);
                }
            }
        });
}

double perAppend(int count)
{
    Imx::UserItem item;
    item.displayName = QStringLiteral("nick 1");
    item.headIcon = QStringLiteral("/head/1.png");
    std::vector<Imx::UserItem> rows;
    const qint64 best = bench::bestOf(
        kRounds, [&] { std::vector<Imx::UserItem>().swap(rows); },
        [&] {
            for (int i = 0; i < count; ++i) {
                item.uid = quint64(i);
                rows.push_back(item);
            }
        });
    return double(best) / 1000.0 / count;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    VornUserDataMgr::getInstance()->setBaseDir(dir.path());
    VornUserDataMgr::getInstance()->setCurrentUserId(QString::number(kOwn));
    Vorncfg::getInstance()->setClientVersionType(kEditionAdviser);
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setPacketProcessor(nullptr);
    manager->requestSender()->setUserId(kOwn);
    manager->initialization(dir.path() + QStringLiteral("/user"));
    manager->setRequestRecorderForTest([](const IMMsgManager::TestRequest &r) { s_requests << r; });
    Imx::FailureBox::setTestHook([](const QString &, const QString &) {});

    QTextStream out(stdout);
    for (int customers : {1000, 10000, 50000}) {
        const QVector<GetAllCustomersResponse> pages = pagesOf(customers);
        const qint64 best = bench::bestOf(kRounds, disconnect, [&] { connectAndAnswer(pages); });
        out << "load of " << customers << " customers: " << best / 1000000.0 << " ms ("
            << double(best) / 1000.0 / customers << " us per customer), "
            << Imx::ImInnerDataMgr::instance()->getMailListCount() << " contacts\n";
    }

    {
        const QVector<GetAllCustomersResponse> cached = pagesOf(kCachedContacts);
        const qint64 direct = directStore(cached);
        const qint64 load = bench::bestOf(kCachedRounds, disconnect, [&] { connectAndAnswer(cached); });
        out << "load of " << kCachedContacts << " cached contacts: " << load / 1000000.0 << " ms, "
            << double(load) / double(direct) << "x converting and storing them directly (" << direct / 1000000.0
            << " ms), " << Imx::ImInnerDataMgr::instance()->getMailListCount() << " contacts\n";
    }

    const QVector<GetAllCustomersResponse> pages = pagesOf(12000);
    const double appendUs = perAppend(10000);
    const double at1k = perNoticeAt(1000, pages);
    const double at10k = perNoticeAt(10000, pages);
    const qint64 all = bench::bestOf(kRounds, [&] { load(pages); }, [] { notices(0, 10000); });
    const double allUs = double(all) / 1000.0 / 10000;
    out << "10000 notices from distinct contacts: " << allUs << " us per notice, "
        << allUs / appendUs << "x appending 10000 rows to a std::vector (" << appendUs << " us per row)\n"
        << "per notice at 1000 conversations: " << at1k << " us; at 10000: " << at10k << " us; ratio "
        << at10k / at1k << " (aim <= 2)\n"
        << "conversations now: " << Imx::ImInnerDataMgr::instance()->getConversationVec().size() << "\n";
    Imx::ImInnerDataMgr::instance()->netIoReady(false);
    manager->setRequestRecorderForTest(nullptr);
    return 0;
}
