// The label tree with 50 labels over 10,000 customers: building it, ticking
// everything, and ticking one 5,000-customer label through to the chosen
// strip; each against one reset of a model holding the same customers.

#include "benchcustomers.h"
#include "benchtiming.h"
#include "groupsending/customtablewidget.h"
#include "maillist/maillistmodel.h"
#include "tag/tagbuildtreemodel.h"

#include <QApplication>

#include <cstdio>

namespace {

// Measures the tree model alone first, for building and for selecting everything, and then
// together with a strip that follows its signalClickUserIds. All three figures are divided by the
// time of one setMailListVec on a separate model.
constexpr int kCustomers = 10000;
constexpr int kLabels = 50;
constexpr int kRounds = 10;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QVector<Imx::InnerCustomer> contacts = bench::contactList(kCustomers, 200000);

    // Label 0 holds 5,000 customers; the other 49 share the rest.
    const QVector<Imx::LabelWithCustomers> groups = bench::labelsOver(contacts, kLabels);

    Imx::MailListModel plain;
    const qint64 reset = bench::bestOf(kRounds, [] {}, [&] { plain.setMailListVec(contacts); });

    Imx::TagBuildTreeModel tree;
    const qint64 build = bench::bestOf(kRounds, [] {}, [&] { tree.setTagGroups(groups); });
    // Rebuilding the groups before each round gives selectAll a fresh tree; otherwise later rounds
    // would meet rows already ticked.
    const qint64 selectAll =
        bench::bestOf(kRounds, [&] { tree.setTagGroups(groups); }, [&] { tree.selectAll(true); });

    // Connected only now, so the build and selectAll figures contain no strip work. Both objects
    // live in one thread, so the lambda runs inside the emit and its cost falls within the timed
    // click.
    Imx::CustomTableWidget strip;
    QObject::connect(&tree, &Imx::TagBuildTreeModel::signalClickUserIds, &strip,
                     [&strip](const QVector<Imx::InnerCustomer> &items, bool on) {
                         if (on)
                             strip.addItems(items);
                         else
                             strip.removeItems(items);
                     });
    // Tree and strip hold separate state, so both are put back before each click. Row 0 at the top
    // level is label 0, the one with 5,000 customers.
    const qint64 tickGroup = bench::bestOf(kRounds, [&] { tree.setTagGroups(groups); strip.clearItems(); },
                                                    [&] { tree.clickItem(tree.index(0, 0)); });

    std::printf("customers: %d, labels: %d\n", kCustomers, kLabels);
    std::printf("one reset of %d rows: %.3f ms\n", kCustomers, reset / 1e6);
    std::printf("setTagGroups: %.3f ms = %.2f x\n", build / 1e6, double(build) / reset);
    std::printf("selectAll: %.3f ms = %.2f x\n", selectAll / 1e6, double(selectAll) / reset);
    // kCustomers / 2 is 5,000, the size of label 0, and the strip should report the same number
    // after the last click.
    std::printf("tick a %d-customer label to the strip: %.3f ms = %.2f x (strip holds %d)\n", kCustomers / 2,
                tickGroup / 1e6, double(tickGroup) / reset, strip.getUids().size());
    return 0;
}
