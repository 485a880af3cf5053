/*
 * Builds the page that creates a label from chosen customers, and keeps the tree on the left, the
 * search box and the table of chosen customers in step. Ticks in the tree reach the table through
 * slotClickUserIds; a search hit or a removal in the table goes back to the tree through
 * setUidChecked, which does not report customers again, so the two do not chase each other. The
 * table is what counts on confirm: its uids and the typed name go to the tree view's createTag.
 * Search data and tree are loaded on each activation, and tree data and table are cleared on
 * deactivation.
 */
#include "tag/tagbuildpanel.h"

#include "custommsgbox.h"
#include "datamgr/iminnerdatamgr.h"
#include "groupsending/customtablewidget.h"
#include "characterlimit.h"
#include "searchui/imsearchui.h"
#include "searchui/searchitemdata.h"
#include "tag/tagbuildtreemodel.h"
#include "tag/tagbuildtreeview.h"
#include "tag/labelname.h"
#include "tag/tagpageframe.h"
#include "vornline.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace Imx {

TagLeftPanel::TagLeftPanel(QWidget *parent, const QString &name)
    : BaseWidget(parent, name)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(19);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(17, 0, 0, 0);
    row->setSpacing(0);
    m_selectAll = new QCheckBox(QStringLiteral("全选"), this);
    row->addWidget(m_selectAll);
    row->addStretch();
    layout->addLayout(row);
    layout->addSpacing(19);
    layout->addWidget(new VornLine(Qt::Horizontal, this));
    m_view = new TagBuildTreeView(this);
    layout->addWidget(m_view);
    // Uses clicked, not toggled: setChecked in slotViewSetClickAllItem emits toggled but not
    // clicked. With toggled, a box updated from the tree would run selectAll and overwrite the
    // ticks the user just set.
    connect(m_selectAll, &QCheckBox::clicked, this, &TagLeftPanel::slotCheckedSelectAll);
    connect(m_view, &TagBuildTreeView::signalClickAllItem, this, &TagLeftPanel::slotViewSetClickAllItem);
}

// Sets the ticks through the model, which then reports the customers concerned in one
// signalClickUserIds, so the table follows without further work here.
void TagLeftPanel::slotCheckedSelectAll(bool bCheck)
{
    m_view->treeModel()->selectAll(bCheck);
}

void TagLeftPanel::slotViewSetClickAllItem(bool bCheck)
{
    m_selectAll->setChecked(bCheck);
}

// Sends the label request; the tree fills later, when the replies arrive.
void TagLeftPanel::afterActive()
{
    m_view->loadData();
}

void TagLeftPanel::afterDeactive()
{
    m_view->clearData();
}

TagBuildPanel::TagBuildPanel(QWidget *parent, const QString &name)
    : BaseWidget(parent, name)
{
    QVBoxLayout *layout = tagPageLayout(this);
    auto *back = addTagTopBar(this, layout, QStringLiteral("back"), 70);
    auto *line = new VornLine(Qt::Horizontal, this);
    line->setFixedHeight(1);
    layout->addWidget(line);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    m_left = new TagLeftPanel(this, QString());
    m_left->setObjectName(QStringLiteral("treeViewPanel"));
    m_left->setFixedWidth(256);
    bottom->addWidget(m_left);
    bottom->addWidget(new VornLine(Qt::Vertical, this));

    auto *right = new BaseWidget(this);
    right->setObjectName(QStringLiteral("rightPanel"));
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    m_search = new IMSearchUi(right);
    m_search->setMinimumWidth(232);
    rightLayout->addWidget(m_search, 0, Qt::AlignLeft);
    m_table = new CustomTableWidget(right, QString());
    m_table->setTipHidden(true);
    rightLayout->addWidget(m_table);

    auto *form = new BaseWidget(right);
    // The side margins of 19 leave 262 of the 300 px. The two 118 px buttons with the 8 px gap
    // need 244 and the edit field 248, so a wider button or gap has 18 px to spare.
    form->setFixedSize(300, 162);
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(19, 25, 19, 0);
    formLayout->setSpacing(0);
    auto *label = new QLabel(QStringLiteral("标签名称"), form);
    label->setObjectName(QStringLiteral("labelname"));
    formLayout->addWidget(label);
    formLayout->addSpacing(10);
    m_edit = new QLineEdit(form);
    m_edit->setObjectName(QStringLiteral("edit"));
    m_edit->setAlignment(Qt::AlignLeft);
    limitCharacters(m_edit, kMaxLabelNameLength, tooLongLabelName());
    m_edit->setFixedSize(248, 30);
    formLayout->addWidget(m_edit);
    formLayout->addSpacing(24);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    m_ok = new QPushButton(QStringLiteral("确定"), form);
    m_cancel = new QPushButton(QStringLiteral("取消"), form);
    for (QPushButton *b : {m_ok, m_cancel}) {
        b->setObjectName(QStringLiteral("bottombtn"));
        b->setFixedSize(118, 30);
    }
    buttons->addWidget(m_ok);
    buttons->addSpacing(8);
    buttons->addWidget(m_cancel);
    formLayout->addLayout(buttons);
    formLayout->addStretch();
    rightLayout->addWidget(form);
    bottom->addWidget(right);
    layout->addLayout(bottom);

    connect(back, &QPushButton::clicked, this, &TagBuildPanel::signalReBack);
    // The view relays the model's signal, so this page connects to the view and needs no knowledge
    // of the model.
    TagBuildTreeView *view = m_left->treeView();
    connect(view, &TagBuildTreeView::signalClickUserIds, this, &TagBuildPanel::slotClickUserIds);
    connect(m_table, &CustomTableWidget::signalRemoveUid, this, &TagBuildPanel::slotRemoveUid);
    connect(m_search, &IMSearchUi::signalTextChanged, this, &TagBuildPanel::slotsTextChanged);
    connect(m_ok, &QPushButton::clicked, this, &TagBuildPanel::onConfirm);
    connect(m_cancel, &QPushButton::clicked, this, &TagBuildPanel::onCancel);
    // Fills the search box before the first activation as well; afterActive repeats it to pick up
    // contacts that changed in the meantime.
    loadSearchData();
}

// Rebuilds the whole search list from the contact list, leaving out records whose valid field is
// 2. The uid is carried along because slotsTextChanged looks the customer up by it.
void TagBuildPanel::loadSearchData()
{
    QList<SearchItemData> items;
    for (const InnerCustomer &c : ImInnerDataMgr::instance()->getMailListVec()) {
        if (c.customer.valid == 2)
            continue;
        SearchItemData item;
        item.name = QString::fromStdString(c.customer.userinfo.name);
        item.nickname = QString::fromStdString(c.customer.userinfo.nickname);
        item.url = QString::fromStdString(c.customer.userinfo.url);
        item.uid = c.customer.userinfo.uid;
        items << item;
    }
    m_search->setData(items);
}

void TagBuildPanel::afterActive()
{
    loadSearchData();
    m_left->afterActive();
}

// Stops pending requests through the tree view before the table is emptied, so the next activation
// starts with no chosen customers.
void TagBuildPanel::afterDeactive()
{
    m_left->afterDeactive();
    m_table->clearItems();
}

// Receives one customer, a whole group or the whole tree, depending on what was clicked; bClick is
// the new state of the ticks.
void TagBuildPanel::slotClickUserIds(const QVector<InnerCustomer> &customers, bool bClick)
{
    if (bClick)
        m_table->addItems(customers);
    else
        m_table->removeItems(customers);
}

// Only the tick needs clearing. The model emits no signalClickUserIds for this, so the table is
// not asked to remove the customer a second time.
void TagBuildPanel::slotRemoveUid(quint64 uid)
{
    m_left->treeView()->setUidChecked(uid, false);
}

// Despite its name it gets a uid, not text. A uid that is not among the contacts is ignored.
void TagBuildPanel::slotsTextChanged(const quint64 &uid)
{
    const QMap<quint64, InnerCustomer> &contacts = ImInnerDataMgr::instance()->getMailListMap();
    const auto it = contacts.constFind(uid);
    if (it == contacts.constEnd())
        return;
    // The table has to be filled here: setUidChecked only changes ticks and would not bring the
    // customer into the table.
    m_table->addItems({*it});
    m_left->treeView()->setUidChecked(uid, true);
}

// Blocks in exec until the box is closed; only then is the focus set, so it lands in the name
// field and not behind the box. focusEdit is false where the name is not the cause.
void TagBuildPanel::refuse(const QString &text, bool focusEdit)
{
    CustomMsgBox box(this, QStringLiteral("系统提示"), text, QMessageBox::Ok, QMessageBox::Ok);
    box.exec();
    if (focusEdit)
        m_edit->setFocus();
}

// Checks in a fixed order and stops at the first failure: no customers, empty name, name already
// taken. A refused attempt leaves table, ticks and name as they are, so the user can correct and
// confirm again.
void TagBuildPanel::onConfirm()
{
    const QString name = m_edit->text();
    const QVector<quint64> uids = m_table->getUids();
    if (uids.isEmpty()) {
        refuse(QStringLiteral("请先选入用户！"), false);
        return;
    }
    if (name.isEmpty()) {
        refuse(QStringLiteral("输入的标签名称不能为空！"), true);
        return;
    }
    // createTag stores label names as UTF-8 bytes, so the comparison uses the same form. It is
    // exact: "VIP" and "vip" count as two names.
    const QByteArray bytes = name.toUtf8();
    for (const LabelInfo &label : m_left->treeView()->getTagList()) {
        if (QByteArray::fromStdString(label.lable_info) == bytes) {
            refuse(QStringLiteral("不能创建已有标签！"), true);
            return;
        }
    }
    // The uids were copied above for a reason: createTag unticks the tree, which removes customers
    // from the table through slotClickUserIds before this call returns. The label itself appears
    // later, once the server has answered.
    m_left->treeView()->createTag(name, uids);
    m_table->clearItems();
    m_edit->clear();
}

void TagBuildPanel::onCancel()
{
    m_edit->clear();
    // Must be read before clearItems, since the table is the only record here of which ticks to
    // take back.
    const QVector<quint64> chosen = m_table->getUids();
    // The set makes each lookup during the single tree walk cheap; unticking uid by uid would walk
    // the whole tree once per chosen customer.
    m_left->treeView()->setUidsChecked(QSet<quint64>(chosen.cbegin(), chosen.cend()), false);
    m_table->clearItems();
}

TagBatchDeletePanel::TagBatchDeletePanel(QWidget *parent, const QString &name)
    : BaseWidget(parent, name)
{
}

} // namespace Imx
