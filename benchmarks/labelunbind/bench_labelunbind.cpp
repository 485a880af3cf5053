// Unbinding every customer of a 10,000-customer label at once: the time the
// table takes to handle the server's accepting reply, against one reset of a
// model holding the same customers.

#include "benchcustomers.h"
#include "benchtiming.h"
#include "immsgmanager/immsgmanager.h"
#include "maillist/maillistmodel.h"
#include "maillist/taglisttabview.h"

#include <QApplication>

#include <cstdio>

namespace {

// Plays the server for a shown label table: the recorder keeps each request, and the bench injects
// a reply under that request's id. A round loads the members, ticks them all and asks for the
// unbind; the timed step then delivers the reply and reads the row count.
constexpr int kRows = 10000;
constexpr int kRounds = 10;
constexpr quint64 kLabel = 77;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<IMMsgManager::TestRequest> sent;
    IMMsgManager *manager = IMMsgManager::instance();
    manager->setRequestRecorderForTest([&sent](const IMMsgManager::TestRequest &r) { sent << r; });

    const QVector<Imx::InnerCustomer> rows = bench::contactList(kRows, 300000);
    LabelWithUid members;
    members.lable_id = kLabel;
    for (const Imx::InnerCustomer &c : rows)
        members.uids << c.customer.userinfo.uid;

    Imx::TagListTabView view(nullptr, QString());
    view.initView();
    // The same id as in members, so the injected membership belongs to the label on view.
    view.setLableId(kLabel);
    view.resize(1250, 700);
    view.show();
    Imx::MailListModel *model = view.model();

    // Uses the view's own model, so the baseline includes what the attached view does on a reset.
    const qint64 reset = bench::bestOf(kRounds, [] {}, [&] { model->setMailListVec(rows); });

    unsigned int unbindId = 0;
    int left = -1;
    const auto prepare = [&] {
        // With the list cleared, last() can only be a request of this round. The order is fixed:
        // afterActive sends the load request whose id the first reply needs, and rows must be
        // loaded before they can be ticked.
        sent.clear();
        view.afterActive();
        GetCustomerByLabelResponse loaded;
        loaded.label_with_uid << members;
        manager->injectReplyForTest(sent.last().id, loaded);
        view.setAllChecked(true);
        view.deleteCheckedItems();
        // By now last() is the unbind request; its id is kept for the timed step.
        unbindId = sent.last().id;
    };
    const qint64 reply = bench::bestOf(kRounds, prepare, [&] {
        // A default-constructed response serves as the accepting reply. After a full unbind, left
        // goes from 10,000 to 0.
        manager->injectReplyForTest(unbindId, StaffLabelRelationResponse());
        left = model->rowCount();
    });

    std::printf("rows: %d\n", kRows);
    std::printf("one reset of %d rows: %.3f ms\n", kRows, reset / 1e6);
    std::printf("batch unbind reply, all %d rows: %.3f ms = %.2f x one reset (aim < 50 ms); rows left: %d\n", kRows,
                reply / 1e6, double(reply) / reset, left);
    return 0;
}
