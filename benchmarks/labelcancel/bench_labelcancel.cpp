// The label-building page's "取消" with 10,000 chosen customers (50 labels,
// one of 5,000): unticking them in the tree and emptying the strip, against
// one reset of a model holding the same customers.

#include "benchcustomers.h"
#include "benchtiming.h"
#include "groupsending/customtablewidget.h"
#include "immsgmanager/immsgmanager.h"
#include "maillist/maillistmodel.h"
#include "tag/tagbuildpanel.h"
#include "tag/tagbuildtreemodel.h"
#include "tag/tagbuildtreeview.h"

#include <QApplication>
#include <QPushButton>

#include <cstdio>

namespace {

// Times a click on the panel's cancel button with everything chosen, and sets it against
// setMailListVec on a standalone model. The click undoes the selection, so the setup step selects
// everything again before the timed step.
constexpr int kCustomers = 10000;
constexpr int kLabels = 50;
constexpr int kRounds = 10;

} // namespace

int main(int argc, char **argv)
{
    // QApplication picks its platform plugin when constructed, so the default must be set first; a
    // value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Set before the panel is built, so the empty recorder is in place for requests made from then
    // on.
    IMMsgManager::instance()->setRequestRecorderForTest([](const IMMsgManager::TestRequest &) {});

    const QVector<Imx::InnerCustomer> contacts = bench::contactList(kCustomers, 200000);
    const QVector<Imx::LabelWithCustomers> groups = bench::labelsOver(contacts, kLabels);

    Imx::MailListModel plain;
    const qint64 reset = bench::bestOf(kRounds, [] {}, [&] { plain.setMailListVec(contacts); });

    Imx::TagBuildPanel panel(nullptr, QString());
    panel.resize(1250, 700);
    panel.show();
    Imx::TagBuildTreeModel *tree = panel.leftPanel()->treeView()->treeModel();
    tree->setTagGroups(groups);
    int chosen = 0;
    int left = -1;
    const qint64 cancel = bench::bestOf(
        kRounds,
        [&] {
            tree->selectAll(true);
            chosen = panel.table()->getUids().size();
        },
        [&] {
            panel.cancelButton()->click();
            // Read from the table inside the timed step, so getUids counts in the figure. A full
            // cancel leaves 0; the initial -1 cannot be mistaken for that.
            left = panel.table()->getUids().size();
        });

    std::printf("customers: %d, labels: %d\n", kCustomers, kLabels);
    std::printf("one reset of %d rows: %.3f ms\n", kCustomers, reset / 1e6);
    std::printf("cancel with %d chosen: %.3f ms = %.2f x one reset (aim < 50 ms); chosen left: %d\n", chosen,
                cancel / 1e6, double(cancel) / reset, left);
    return 0;
}
