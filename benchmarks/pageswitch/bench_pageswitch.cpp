// Request -> "page_changed" of the page helper, for a page's first use (it
// is created) and for a page already in the stack, each as a ratio to
// QStackedWidget::setCurrentIndex of that page measured interleaved in the
// same run. The helper applies requests on its 300 ms tick; the time spent
// waiting for the tick is reported apart from the work the tick does.
// Run offscreen: QT_QPA_PLATFORM=offscreen ./bench_pageswitch

#include "basepage.h"
#include "ioccontainer.h"
#include "vornobject.h"
#include "vornpagehelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStackedWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr auto kRounds = 200;
constexpr auto kTickRounds = 5;

const char *const kClassNames[] = {"HomePage",       "OptionStockPage", "QuoteListPage",      "StockDetailPage",
                                   "BlockListPage",  "DataCenterPage",  "StrategyCenterPage", "InfoMasterPage",
                                   "QActivePage",    "LiveBroadcastPage", "ProductInfoWnd"};

class Listener : public VornObject
{
public:
    Listener()
        : VornObject(QStringLiteral("bench_listener"))
    {
        attachMessageBus(true);
    }
    ~Listener() { detachMessageBus(); }
    void onMessage(const QString &, const std::map<QString, QString> &params) override
    {
        auto it = params.find(QStringLiteral("vorn_cmd"));
        if (it != params.end() && it->second == QLatin1String("page_changed"))
            ++changes;
    }
    int changes = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// One request applied by the tick's slot, timed from the request to the broadcast.
double switchNs(VornPageHelper &helper, Listener &listener, int pageId)
{
    const int before = listener.changes;
    QElapsedTimer t;
    t.start();
    helper.switchPage(pageId, DetailPageParam());
    helper.slotPageChagneDelay();
    const double ns = double(t.nsecsElapsed());
    if (listener.changes != before + 1)
        std::fprintf(stderr, "no page_changed for page %d\n", pageId);
    return ns;
}

double stackNs(QStackedWidget &stack, int index)
{
    QElapsedTimer t;
    t.start();
    stack.setCurrentIndex(index);
    return double(t.nsecsElapsed());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    IocContainer ioc;
    for (const char *name : kClassNames)
        ioc.registerCreator(name, [](QWidget *parent, QString pageName) { return new BasePage(parent, pageName); });
    VornPageHelper::setIocSource([&ioc] { return &ioc; });
    Listener listener;

    std::vector<double> firstUse, firstBase, reuse, reuseBase;
    for (int round = 0; round < kRounds; ++round) {
        // First use: a fresh helper creates page 3 (stock detail); the
        // baseline shows a page freshly added to a plain stack.
        {
            QStackedWidget stack;
            stack.addWidget(new BasePage(&stack, QStringLiteral("a")));
            stack.addWidget(new BasePage(&stack, QStringLiteral("b")));
            firstBase.push_back(stackNs(stack, 1));
        }
        {
            VornPageHelper helper(nullptr, QStringLiteral("VornPageHelper"));
            switchNs(helper, listener, 0);
            firstUse.push_back(switchNs(helper, listener, 3));
        }
    }
    {
        VornPageHelper helper(nullptr, QStringLiteral("VornPageHelper"));
        QStackedWidget stack;
        stack.addWidget(new BasePage(&stack, QStringLiteral("a")));
        stack.addWidget(new BasePage(&stack, QStringLiteral("b")));
        switchNs(helper, listener, 0);
        switchNs(helper, listener, 3);
        for (int round = 0; round < kRounds; ++round) {
            const int page = round % 2 ? 0 : 3;
            reuseBase.push_back(stackNs(stack, round % 2));
            reuse.push_back(switchNs(helper, listener, page));
        }
    }

    // The real path through the timer: request to broadcast, ticks included.
    std::vector<double> tickWaitMs;
    {
        VornPageHelper helper(nullptr, QStringLiteral("VornPageHelper"));
        for (int round = 0; round < kTickRounds; ++round) {
            const int before = listener.changes;
            QElapsedTimer t;
            t.start();
            helper.switchPage(round % 2 ? 0 : 3, DetailPageParam());
            while (listener.changes == before && t.elapsed() < 2000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            tickWaitMs.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }

    const double fu = median(firstUse), fb = median(firstBase), ru = median(reuse), rb = median(reuseBase);
    std::printf("page switch, request -> page_changed (median of %d, tick's work only)\n", kRounds);
    std::printf("  first use (creates the page): %9.1f us  = %6.1fx setCurrentIndex (%.2f us)\n", fu / 1e3,
                fu / std::max(fb, 1.0), fb / 1e3);
    std::printf("  reuse (page in the stack):    %9.1f us  = %6.1fx setCurrentIndex (%.2f us)\n", ru / 1e3,
                ru / std::max(rb, 1.0), rb / 1e3);
    std::printf("  waiting for the 300 ms tick, apart: median %.0f ms over %d requests (0..300 ms by design)\n",
                median(tickWaitMs), kTickRounds);
    return 0;
}
