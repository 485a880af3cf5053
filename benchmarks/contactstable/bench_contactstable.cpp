// The contact table with 10,000 customers: checking every row from the
// header, against one model reset of the same rows; and sorting by funds
// from the header, against std::sort of an index array on the same keys.

#include "benchtiming.h"
#include "immsgmanager/immsgmanager.h"
#include "maillist/maillistmodel.h"
#include "maillist/maillistprovider.h"
#include "maillist/maillisttabview.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <numeric>
#include <random>

namespace {

constexpr int kRows = 10000;
constexpr int kRounds = 20;

QVector<Imx::InnerCustomer> makeRows()
{
    // A fixed seed gives the same funds on each run with the same standard library, so timings of
    // different runs compare the same order of keys.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> money(0, 1e8);
    QVector<Imx::InnerCustomer> rows;
    for (int i = 0; i < kRows; ++i) {
        Imx::InnerCustomer c;
        c.customer.userinfo.uid = quint64(100000 + i);
        c.customer.userinfo.name = "customer" + std::to_string(i);
        // Rows 0, 17, 34 and so on, 589 of the 10,000, share the largest double, so the sort meets
        // a long run of equal keys besides the spread-out ones.
        c.customer.assets = i % 17 == 0 ? std::numeric_limits<double>::max() : money(random);
        rows << c;
    }
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Window requests of the view stay pending instead of going out.
    IMMsgManager::instance()->setRequestRecorderForTest([](const IMMsgManager::TestRequest &) {});
    const QVector<Imx::InnerCustomer> rows = makeRows();

    Imx::MailListTabView view(nullptr, QString());
    view.initView();
    view.resize(1250, 700);
    view.show();
    Imx::MailListModel *model = view.model();

    const qint64 reset = bench::bestOf(kRounds, [] {}, [&] { model->setMailListVec(rows); });
    // The rows are set again before each round, so a round starts from the same list and not from
    // what the previous one left checked.
    const qint64 selectAll =
        bench::bestOf(kRounds, [&] { model->setMailListVec(rows); }, [&] { model->onStateChanged(2); });

    // Setting the rows again restores the unsorted order; without it the rounds after the first
    // would start from rows already in order.
    const qint64 sortView = bench::bestOf(kRounds, [&] { model->setMailListVec(rows); },
                                                   [&] { view.sortIndicatorChanged(1, Qt::DescendingOrder); });
    std::vector<int> index(rows.size());
    // The indices go back to 0, 1, 2 and so on before each round for the same reason: std::sort
    // leaves them in order of funds.
    const qint64 sortIndex = bench::bestOf(kRounds, [&] { std::iota(index.begin(), index.end(), 0); }, [&] {
        // Descending order: a goes first when b has less. With assets 5 at index 0 and 9 at index
        // 1, the result is 1, 0. Only the ints move, the customers stay where they are, which
        // makes this a lower mark for the view's sort.
        std::sort(index.begin(), index.end(),
                  [&](int a, int b) { return rows.at(b).customer.assets < rows.at(a).customer.assets; });
    });

    std::printf("rows: %d\n", kRows);
    std::printf("one reset: %.3f ms\n", reset / 1e6);
    // The cast makes this a floating-point division: 6 ms against a reset of 4 ms prints 1.50,
    // where whole nanosecond counts would give 1.
    std::printf("select all: %.3f ms = %.2f x one reset (aim <= 2)\n", selectAll / 1e6, double(selectAll) / reset);
    std::printf("sort by funds: %.3f ms = %.2f x std::sort of an index array (%.3f ms)\n", sortView / 1e6,
                double(sortView) / sortIndex, sortIndex / 1e6);
    return 0;
}
