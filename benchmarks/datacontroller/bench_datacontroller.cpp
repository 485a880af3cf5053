// One poll tick with 100 and 1,000 polled subscriptions, and one optional-quote
// push of 5,000 records delivered to 200 subscriptions. Each figure is also
// given as a ratio to a baseline measured in the same run: for the tick,
// serialising the same request messages directly; for the push, converting
// the delivered records with the bare copy function in the same chunks.
//
// The link is marked ready but has no session key, so a tick builds and
// serialises every frame and stops short of encryption and the socket.

#include "datacontroller/datacontroller.h"
#include "datacontroller/requeststore.h"
#include "datacontroller/snapshotcopy.h"
#include "markettime.h"
#include "packetprocessor/packetprocessor.h"
#include "requestsender/requestsender.h"
#include "vorncfg.h"
#include "zhubi.pb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimerEvent>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// 30 is the least common multiple of the periods 1, 2, 3 and 5 that sendsPerCycle counts with, so
// a round holds a whole number of turns of each row.
constexpr auto kTicksPerRound = 30; // one full cycle of the four rows
constexpr auto kTickRounds = 20;
constexpr auto kPushRecords = 5000;
constexpr auto kPushSubscriptions = 200;
constexpr auto kPushRounds = 20;

// Codes stay eight characters long for every index used here: 0 gives sh600000 and 4999 gives
// sh604999.
std::string codeOf(int i)
{
    return "sh" + std::to_string(600000 + i);
}

} // namespace

// Drives the one DataController instance by hand, from inside. What is stored in it outlives a
// measurement, so each method first clears the stores it fills itself.
class DataControllerBench
{
public:
    DataControllerBench()
        : m_dc(DataController::instance())
    {
        m_dc->init(false);
        m_dc->m_packetProcessor->requestSender()->setSendReady(true);
        // A fixed Monday at 10:00, so that the controller's clock does not start from the day and
        // hour the benchmark happens to be run.
        Vorncfg::getInstance()->setSysTime(MarketTime::toSecs(QDate(2026, 3, 9), QTime(10, 0)));
    }

    // Spreads the subscriptions evenly over four request stores, times the controller's ticks over
    // them, then times the plain serialisation of as many messages as those ticks are counted to
    // send.
    void pollTick(int subscriptions)
    {
        RequestStore &s = *m_dc->m_requestStore;
        s.tick.clear();
        s.optionalMoney.clear();
        s.batchMoney.clear();
        s.batchDyna.clear();
        for (int i = 0; i < subscriptions; ++i) {
            // With 100 subscriptions each store gets 25 entries, with 1,000 it gets 250. The
            // callbacks are left empty, since only the sending side is measured.
            switch (i % 4) {
            case 0: {
                VornData::ReqTickInfo req;
                req.code = codeOf(i);
                req.count = 50;
                s.tick.store(m_dc->getReqId(VornData::ServiceSubTick), {req, {}});
                break;
            }
            case 1:
                s.optionalMoney.store(m_dc->getReqId(VornData::ServiceSubOptionalMoney),
                                      {VornData::ReqOptionalFundInfo{{codeOf(i), codeOf(i + 1)}, 1}, {}});
                break;
            case 2:
                s.batchMoney.store(m_dc->getReqId(VornData::ServiceSubBatchMoney), {VornData::ReqBatchFundInfo{}, {}});
                break;
            default:
                s.batchDyna.store(m_dc->getReqId(VornData::ServiceSubBatchDyna), {VornData::ReqBatchDynaInfo{}, {}});
                break;
            }
        }
        QElapsedTimer timer;
        qint64 tickNs = 0;
        for (int round = 0; round < kTickRounds; ++round) {
            timer.start();
            for (int t = 0; t < kTicksPerRound; ++t) {
                // The event carries the controller's own poll timer id and goes straight to
                // timerEvent, so ticks follow one another without waiting for the real timer. No
                // event loop runs meanwhile to add ticks of its own.
                QTimerEvent event(m_dc->m_pollTimerId);
                m_dc->timerEvent(&event);
            }
            tickNs += timer.nsecsElapsed();
        }
        // The total covers 20 rounds of 30 ticks, so it is divided by 600, and by 1,000 to turn
        // nanoseconds into microseconds.
        const double perTickUs = tickNs / 1e3 / (kTickRounds * kTicksPerRound);

        // Baseline: the entries sent in one cycle, serialised directly.
        const int sendsPerCycle = [&] {
            // Counts the sends of 30 ticks from the store sizes. For 100 subscriptions that is 30
            // x 25 + 15 x 25 + 10 x 25 + 6 x 25 = 1,525. The periods are written out again here:
            // if the controller's change, these and kTicksPerRound must follow, or the baseline
            // counts the wrong number of messages. Where in its cycle the controller starts makes
            // no difference, as any 30 ticks in a row hold the same number of turns.
            int sends = 0;
            for (int t = 1; t <= kTicksPerRound; ++t) {
                sends += int(s.tick.size());
                if (t % 2 == 0)
                    sends += int(s.optionalMoney.size());
                if (t % 3 == 0)
                    sends += int(s.batchMoney.size());
                if (t % 5 == 0)
                    sends += int(s.batchDyna.size());
            }
            return sends;
        }();
        qint64 baseNs = 0;
        std::string out;
        for (int round = 0; round < kTickRounds; ++round) {
            timer.start();
            for (int i = 0; i < sendsPerCycle; ++i) {
                // One message type stands in for all four kinds of request, so the ratio is
                // against a common yardstick and not against each kind's own message. The output
                // string is reused between messages and keeps its capacity.
                QuoteProto::GetZhubiRequest message;
                message.set_stock_code(codeOf(i));
                message.set_update_time(0);
                message.set_count(50);
                message.set_is_desc(false);
                message.SerializeToString(&out);
            }
            baseNs += timer.nsecsElapsed();
        }
        const double basePerTickUs = baseNs / 1e3 / (kTickRounds * kTicksPerRound);
        std::printf("poll tick, %5d subscriptions: %9.2f us per tick, %6.3f us per sent request, "
                    "%.2fx direct serialisation\n",
                    subscriptions, perTickUs, perTickUs * kTicksPerRound / sendsPerCycle, perTickUs / basePerTickUs);
    }

    // Times the delivery of one full set of quotes to 200 subscriptions, then the bare copying of
    // as many records. The codes per subscription set how far the subscriptions overlap.
    void push(int codesPerSubscription)
    {
        RequestStore &s = *m_dc->m_requestStore;
        s.optionalDyna.clear();
        long long delivered = 0;
        for (int sub = 0; sub < kPushSubscriptions; ++sub) {
            VornData::ReqOptionalDynaInfo req;
            req.recordType = 3;
            // Each subscription takes the next run of codes, wrapping at 5,000. With 25 codes,
            // subscription 199 ends at record 4,999 and every record has one subscriber; with 500,
            // subscription 10 starts at record 0 again and every record has 20.
            for (int c = 0; c < codesPerSubscription; ++c)
                req.codes.push_back(codeOf((sub * codesPerSubscription + c) % kPushRecords));
            // The callback only adds up the count it is handed, so the receiver's own work hardly
            // weighs on the push time.
            s.optionalDyna.store(m_dc->getReqId(VornData::ServiceSubOptionalDyna),
                                 {req, [&delivered](uint32_t, char *, int32_t count, int32_t) { delivered += count; }});
        }
        QVector<VornData::Str_Stock> quotes(kPushRecords);
        for (int i = 0; i < kPushRecords; ++i) {
            quotes[i].code = codeOf(i);
            quotes[i].name = "n" + std::to_string(i);
            quotes[i].lastPrice = 10.0 + i;
        }
        QElapsedTimer timer;
        timer.start();
        for (int round = 0; round < kPushRounds; ++round)
            m_dc->recvOptionalDyna(0, quotes);
        const double pushNs = double(timer.nsecsElapsed());
        // Read right after the loop with no event loop in between, so only deliveries made inside
        // recvOptionalDyna count.
        const long long perPush = delivered / kPushRounds;

        // The same records converted in the same chunks, one array per
        // subscription, without finding the subscribers.
        const long long chunk = perPush / kPushSubscriptions;
        timer.start();
        for (int round = 0; round < kPushRounds; ++round) {
            for (int sub = 0; sub < kPushSubscriptions; ++sub) {
                // A new array for each subscription in each round, so that allocating and
                // constructing the records is part of the baseline too.
                std::unique_ptr<VornData::Stock[]> records(new VornData::Stock[static_cast<std::size_t>(chunk)]);
                for (long long i = 0; i < chunk; ++i) {
                    // The same wrapping index as in the subscriptions, so the baseline reads the
                    // quotes in the same order. The product is a long long before it is reduced to
                    // an int.
                    const int at = int((sub * chunk + i) % kPushRecords);
                    VornData::copyStrStockToStock(quotes.at(at), records[static_cast<std::size_t>(i)]);
                }
            }
        }
        const double baseNs = double(timer.nsecsElapsed());
        // Both totals cover the same 20 rounds, so the ratio needs no division by them; the
        // figures per push and per record do.
        std::printf("push of %d records to %d subscriptions of %d codes: %8.1f us per push, %6.1f ns per delivered "
                    "record (%lld records), %.2fx bare conversion\n",
                    kPushRecords, kPushSubscriptions, codesPerSubscription, pushNs / 1e3 / kPushRounds,
                    pushNs / kPushRounds / double(perPush), perPush, pushNs / baseNs);
    }

private:
    DataController *m_dc;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DataControllerBench bench;
    bench.pollTick(100);
    bench.pollTick(1000);
    // 5,000 / 200 = 25 codes each, the case without overlap; the next call has every record
    // delivered 20 times.
    bench.push(kPushRecords / kPushSubscriptions);
    bench.push(500);
    return 0;
}
