/*
 * Runs two label pages: a list whose labels can be ticked, renamed and deleted, and a detail page
 * around the customer table of one label. Activating the list page requests the labels; the reply
 * fills m_tagList and m_ticks, and refreshList rebuilds the rows from those two. Rows only report
 * clicks with their label id, while the panel asks, sends and updates. The list changes when a
 * reply arrives, not when a request goes out, and each reply handler first checks the request id,
 * so stale replies are dropped.
 */
#include "tag/taglistpanel.h"

#include "custommsgbox.h"
#include "characterlimit.h"
#include "helpers/failurebox.h"
#include "helpers/imhelpers.h"
#include "immsgmanager/immsgmanager.h"
#include "maillist/taglisttabview.h"
#include "popuptwinkleframedialog.h"
#include "tag/labelname.h"
#include "tag/tagpageframe.h"
#include "titlebar.h"
#include "vornline.h"
#include "windowcontrolbox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Imx {

namespace {

const char kTitle[] = "系统提示";

// True only for Ok; closing the box in another way counts as a refusal. The call blocks while
// events keep running, so a reply may change the panel's lists before it returns.
bool ask(QWidget *parent, const QString &text)
{
    CustomMsgBox box(parent, QString::fromUtf8(kTitle), text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

void tell(QWidget *parent, const QString &text)
{
    CustomMsgBox box(parent, QString::fromUtf8(kTitle), text, QMessageBox::Ok, QMessageBox::Ok);
    box.exec();
}

} // namespace

FlagListPanelHead::FlagListPanelHead(QWidget *parent, const QString &name)
    : BaseWidget(parent, name)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(23);
    m_checkBox = new QCheckBox(QStringLiteral("全选"), this);
    layout->addWidget(m_checkBox);
    layout->addSpacing(43);
    layout->addWidget(new QLabel(QStringLiteral("标签名称"), this));
    layout->addStretch();
    layout->addWidget(new QLabel(QStringLiteral("操作"), this));
    layout->addSpacing(67);
}

FlagListPanelItem::FlagListPanelItem(const LabelInfo &tag, QWidget *parent, const QString &name)
    : BaseWidget(parent, name)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(58);
    m_checkBox = new QCheckBox(this);
    layout->addWidget(m_checkBox);
    layout->addSpacing(45);
    m_name = new QLabel(this);
    // Label names come from the server: never read as rich text.
    m_name->setTextFormat(Qt::PlainText);
    layout->addWidget(m_name);
    layout->addStretch();
    auto *rename = new QPushButton(this);
    rename->setObjectName(QStringLiteral("rename"));
    rename->setFixedSize(14, 14);
    layout->addWidget(rename);
    layout->addSpacing(5);
    auto *line = new VornLine(Qt::Vertical, this);
    line->setFixedSize(1, 20);
    layout->addWidget(line);
    layout->addSpacing(5);
    auto *del = new QPushButton(this);
    del->setObjectName(QStringLiteral("deleteBtn"));
    del->setFixedSize(14, 14);
    layout->addWidget(del);
    layout->addSpacing(58);
    // clicked fires for user clicks, while setChecked does not raise it, so setTag and the
    // tick-all code can change the box without echoing back into slotsCheckState.
    connect(m_checkBox, &QCheckBox::clicked, this, &FlagListPanelItem::slotsCheckState);
    connect(rename, &QPushButton::clicked, this, &FlagListPanelItem::slotsReNameClicked);
    connect(del, &QPushButton::clicked, this, &FlagListPanelItem::slotsDeleteBtClicked);
    setTag(tag, false);
}

// Replaces the whole record, so the id sent with later signals changes along with the shown name.
// No signal leaves the row here.
void FlagListPanelItem::setTag(const LabelInfo &tag, bool checked)
{
    m_tag = tag;
    m_name->setText(QString::fromStdString(tag.lable_info));
    m_checkBox->setChecked(checked);
}

void FlagListPanelItem::slotsCheckState(bool bCheck)
{
    emit signalCheckState(m_tag.lable_id, bCheck);
}

void FlagListPanelItem::slotsReNameClicked()
{
    emit signalRename(m_tag.lable_id);
}

void FlagListPanelItem::slotsDeleteBtClicked()
{
    emit signalDelete(m_tag.lable_id);
}

TagListPanel::TagListPanel(QWidget *parent, const QString &name)
    : BaseWidget(parent, name)
{
    QVBoxLayout *layout = tagPageLayout(this);
    m_newBt = addTagTopBar(this, layout, QStringLiteral("newbuild"), 100);
    m_header = new FlagListPanelHead(this, QString());
    m_header->setFixedHeight(50);
    layout->addWidget(m_header);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("tagList"));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_list);
    layout->addWidget(new VornLine(Qt::Horizontal, this));
    layout->addSpacing(33);
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    bottom->addSpacing(20);
    m_batchBt = new QPushButton(QStringLiteral("批量删除"), this);
    m_cancelBt = new QPushButton(QStringLiteral("取消"), this);
    for (QPushButton *b : {m_batchBt, m_cancelBt}) {
        b->setObjectName(QStringLiteral("bottomBtn"));
        b->setFixedSize(98, 30);
    }
    bottom->addWidget(m_batchBt);
    bottom->addSpacing(20);
    bottom->addWidget(m_cancelBt);
    bottom->addStretch();
    layout->addLayout(bottom);
    layout->addSpacing(33);

    connect(m_newBt, &QPushButton::clicked, this, &TagListPanel::slotsClickNewBt);
    // clicked again, not toggled: slotsCheckState sets this box with setChecked, which must not
    // run the tick-all slot in return.
    connect(m_header->checkBox(), &QCheckBox::clicked, this, &TagListPanel::slotsTitleCheckStateAll);
    connect(m_batchBt, &QPushButton::clicked, this, &TagListPanel::slotsClickBatchDeleteBt);
    connect(m_cancelBt, &QPushButton::clicked, this, &TagListPanel::slotsClickCancle);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &TagListPanel::slotItemDoubleClicked);
}

TagListPanel::~TagListPanel()
{
    // Reply callbacks hold this panel.
    IMMsgManager *manager = IMMsgManager::instance();
    manager->cancleReq(m_listReqId);
    manager->cancleReq(m_renameReqId);
    for (unsigned int id : m_pendingDeletes.keys())
        manager->cancleReq(id);
}

void TagListPanel::afterActive()
{
    StaffLabelManageRequest request;
    request.type = 3;
    // The former id is dropped before sending, so a late reply to an earlier list request no
    // longer matches and is ignored.
    m_listReqId = kIdle;
    m_listReqId = IMMsgManager::instance()->sendStaffLabelManageRequest(
        request, [this](unsigned int id, const StaffLabelManageResponse &reply) { onTagListResponse(id, reply); });
}

// Empties the page and cancels the list and rename requests. Pending deletes are left running: on
// success they remove matching labels from whatever list is loaded by then, and a failure is still
// shown.
void TagListPanel::afterDeactive()
{
    m_tagList.clear();
    m_ticks.clear();
    // Forget the row pointers before the list destroys the widgets behind them.
    m_rows.clear();
    m_list->clear();
    IMMsgManager *manager = IMMsgManager::instance();
    manager->cancleReq(m_listReqId);
    manager->cancleReq(m_renameReqId);
    m_listReqId = m_renameReqId = kIdle;
}

// Takes the reply as the complete list. On an error the labels, ticks and rows stay as they were;
// on success every tick starts false, so a reload drops earlier selections.
void TagListPanel::onTagListResponse(unsigned int id, const StaffLabelManageResponse &reply)
{
    if (id != m_listReqId)
        return;
    m_listReqId = kIdle;
    if (reply.err_code != 0) {
        FailureBox::show(this, QString::fromUtf8(kTitle),
                         QStringLiteral("查询标签列表失败：") + getRetCodeText(reply.err_code, QString::fromStdString(reply.err_msg)));
        return;
    }
    m_ticks.clear();
    m_tagList = reply.labels;
    for (const LabelInfo &l : qAsConst(m_tagList))
        m_ticks.insert(l.lable_id, false);
    refreshList();
}

// Rebuilds all rows from m_tagList and takes each tick from m_ticks, so selections survive a
// rename or a delete. For example, with ticks {5: true, 8: false}, renaming 8 builds new widgets
// and 5 comes back ticked.
void TagListPanel::refreshList()
{
    m_rows.clear();
    m_list->clear();
    for (const LabelInfo &l : qAsConst(m_tagList)) {
        auto *row = new FlagListPanelItem(l, m_list, QString());
        if (!m_ticks.contains(l.lable_id))
            m_ticks.insert(l.lable_id, false);
        row->setTag(l, m_ticks.value(l.lable_id));
        connect(row, &FlagListPanelItem::signalCheckState, this, &TagListPanel::slotsCheckState);
        connect(row, &FlagListPanelItem::signalRename, this, &TagListPanel::slotsRename);
        connect(row, &FlagListPanelItem::signalDelete, this, &TagListPanel::slotsDelete);
        auto *item = new QListWidgetItem;
        item->setData(kTagIdRole, QVariant::fromValue<quint64>(l.lable_id));
        item->setSizeHint(row->sizeHint());
        m_list->addItem(item);
        // The item has to be in the list before a widget can be set on it; from then on the list
        // owns the row.
        m_list->setItemWidget(item, row);
        m_rows.insert(l.lable_id, row);
    }
}

// Records the tick, then sets the head box from all ticks: none set (or no labels) clears it, all
// set ticks it. With {5: true, 8: false} neither branch applies and the head box keeps its state.
void TagListPanel::slotsCheckState(quint64 tagId, bool bCheck)
{
    if (m_ticks.contains(tagId))
        m_ticks[tagId] = bCheck;
    bool anyTrue = false;
    bool anyFalse = false;
    for (bool v : qAsConst(m_ticks))
        (v ? anyTrue : anyFalse) = true;
    if (!anyTrue)
        m_header->checkBox()->setChecked(false);
    else if (!anyFalse)
        m_header->checkBox()->setChecked(true);
}

// Writes both the boxes and m_ticks, because setChecked raises no clicked signal that would update
// m_ticks through slotsCheckState.
void TagListPanel::slotsTitleCheckStateAll(bool bCheck)
{
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        it.value()->checkBox()->setChecked(bCheck);
        m_ticks[it.key()] = bCheck;
    }
}

// Clears the selection in all three places that hold it: row boxes, m_ticks and the head box.
// Requests already sent are not touched.
void TagListPanel::slotsClickCancle()
{
    for (FlagListPanelItem *row : qAsConst(m_rows))
        row->checkBox()->setChecked(false);
    for (bool &v : m_ticks)
        v = false;
    m_header->checkBox()->setChecked(false);
}

void TagListPanel::slotsClickNewBt()
{
    emit signalSwitchPage(3, nullptr);
}

// Opens a label by the id stored on its item. The signal carries the address of a local variable,
// so a receiver must read the id during the emit; the pointer is invalid once this method returns.
void TagListPanel::slotItemDoubleClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    bool ok = false;
    quint64 id = item->data(kTagIdRole).toULongLong(&ok);
    if (ok)
        emit signalSwitchPage(1, &id);
}

// Returns the reason a new name is refused, or an empty string if it may be sent. The checks run
// in order: empty, too long, already used. Names are compared as UTF-8 bytes, so beside a label
// "Vip" the name "VIP" passes. The label being renamed is skipped, so it never clashes with
// itself.
QString TagListPanel::renameRefusal(quint64 tagId, const QString &name) const
{
    if (name.isEmpty())
        return QStringLiteral("输入的标签名称不能为空！");
    if (characterCount(name) > kMaxLabelNameLength)
        return tooLongLabelName();
    const QByteArray bytes = name.toUtf8();
    for (const LabelInfo &l : m_tagList) {
        if (l.lable_id != tagId && QByteArray::fromStdString(l.lable_info) == bytes)
            return QStringLiteral("不能创建已有标签！");
    }
    return QString();
}

// Asks for the new name in a modal dialog and sends it; the row changes only in onRenameResponse.
// An id that is no longer in m_tagList does nothing.
void TagListPanel::slotsRename(quint64 tagId)
{
    const auto found = std::find_if(m_tagList.cbegin(), m_tagList.cend(),
                                    [tagId](const LabelInfo &l) { return l.lable_id == tagId; });
    if (found == m_tagList.cend())
        return;
    PopupTwinkleFrameDialog dialog(this, QString());
    dialog.setTitleFlags(WindowControlBox::CloseButton);
    dialog.setFixedSize(330, 180);
    dialog.createWg();
    if (TitleBar *title = dialog.getTilte()) {
        title->setFixedHeight(30);
        title->setWinTitle(QString(), Qt::AlignLeft | Qt::AlignVCenter);
    }
    QWidget *body = dialog.getCentralWidget() ? static_cast<QWidget *>(dialog.getCentralWidget()) : &dialog;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(19, 25, 19, 0);
    layout->setSpacing(0);
    auto *edit = new QLineEdit(body);
    edit->setObjectName(QStringLiteral("renameEdit"));
    edit->setAlignment(Qt::AlignLeft);
    edit->setFixedSize(248, 30);
    // A copy, because a reply may replace m_tagList while the dialog is open; found must not be
    // used once exec has started.
    const QString current = QString::fromStdString(found->lable_info);
    // The limit counts characters and never cuts: a longer name that exists
    // already is shown whole and may still be shortened.
    limitCharacters(edit, std::max(kMaxLabelNameLength, characterCount(current)), tooLongLabelName());
    edit->setText(current);
    layout->addWidget(edit, 0, Qt::AlignCenter);
    layout->addSpacing(24);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->setContentsMargins(22, 0, 22, 0);
    auto *ok = new QPushButton(QStringLiteral("确定"), body);
    ok->setObjectName(QStringLiteral("gSubmit"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), body);
    cancel->setObjectName(QStringLiteral("gCancel"));
    for (QPushButton *b : {ok, cancel})
        b->setFixedSize(118, 30);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    layout->addStretch();

    // dialog is captured by reference, which holds because exec keeps this frame alive until the
    // dialog closes. A refused name leaves the dialog open for another try.
    connect(ok, &QPushButton::clicked, &dialog, [this, tagId, edit, current, &dialog] {
        const QString name = edit->text();
        // An unchanged name goes out as it is, whatever its length.
        const QString refusal = name == current ? QString() : renameRefusal(tagId, name);
        if (!refusal.isEmpty()) {
            tell(&dialog, refusal);
            edit->setFocus();
            return;
        }
        StaffLabelManageRequest request;
        request.type = 4;
        LabelInfo label;
        label.lable_id = tagId;
        label.lable_info = name.toUtf8().toStdString();
        request.staff_lable_info << label;
        m_renameReqId = kIdle;
        m_renameReqId = IMMsgManager::instance()->sendStaffLabelManageRequest(
            request, [this](unsigned int id, const StaffLabelManageResponse &reply) { onRenameResponse(id, reply); });
        dialog.accept();
    });
    // Cancel can use accept too: the result of exec is not read, and only the Ok handler sends a
    // request.
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.exec();
}

// Stores the label as the server returned it, not the typed text. A success reply without labels,
// or for an id not in the list, leaves the rows as they are.
void TagListPanel::onRenameResponse(unsigned int id, const StaffLabelManageResponse &reply)
{
    if (id != m_renameReqId)
        return;
    m_renameReqId = kIdle;
    if (reply.err_code != 0) {
        FailureBox::show(this, QString::fromUtf8(kTitle),
                         QStringLiteral("修改标签失败：") + getRetCodeText(reply.err_code, QString::fromStdString(reply.err_msg)));
        return;
    }
    if (reply.labels.isEmpty())
        return;
    const LabelInfo &renamed = reply.labels.first();
    for (LabelInfo &l : m_tagList) {
        if (l.lable_id == renamed.lable_id) {
            l = renamed;
            refreshList();
            return;
        }
    }
}

// Remembers the labels under the request id, since the handler removes what was asked for and not
// what the reply contains. Several deletes can be pending side by side.
void TagListPanel::sendDelete(const QVector<LabelInfo> &labels)
{
    StaffLabelManageRequest request;
    request.type = 2;
    request.staff_lable_info = labels;
    const unsigned int id = IMMsgManager::instance()->sendStaffLabelManageRequest(
        request, [this](unsigned int rid, const StaffLabelManageResponse &reply) { onDeleteResponse(rid, reply); });
    m_pendingDeletes.insert(id, labels);
}

void TagListPanel::slotsDelete(quint64 tagId)
{
    if (!ask(this, QStringLiteral("确定删除该标签？")))
        return;
    LabelInfo label;
    label.lable_id = tagId;
    sendDelete({label});
}

// Collects from the row boxes in ascending label id, the key order of m_rows. picked holds copies,
// so rows rebuilt while the question is open do not change what gets deleted.
void TagListPanel::slotsClickBatchDeleteBt()
{
    QVector<LabelInfo> picked;
    for (FlagListPanelItem *row : qAsConst(m_rows)) {
        if (row->checkBox()->isChecked())
            picked << row->getTag();
    }
    if (picked.isEmpty()) {
        tell(this, QStringLiteral("请选择需要删除的标签！"));
        return;
    }
    if (!ask(this, QStringLiteral("确定删除选中标签?")))
        return;
    sendDelete(picked);
}

// take removes the entry before the result is looked at, so a failed delete is forgotten too and
// can be tried again. On success all requested labels go: from [5, 7, 9] a request for 7 and 9
// leaves [5]. An id that has already left the list is skipped.
void TagListPanel::onDeleteResponse(unsigned int id, const StaffLabelManageResponse &reply)
{
    if (!m_pendingDeletes.contains(id))
        return;
    const QVector<LabelInfo> labels = m_pendingDeletes.take(id);
    if (reply.err_code != 0) {
        FailureBox::show(this, QString::fromUtf8(kTitle),
                         QStringLiteral("删除标签失败：") + getRetCodeText(reply.err_code, QString::fromStdString(reply.err_msg)));
        return;
    }
    for (const LabelInfo &gone : labels) {
        for (int i = 0; i < m_tagList.size(); ++i) {
            if (m_tagList.at(i).lable_id == gone.lable_id) {
                m_ticks.remove(gone.lable_id);
                m_tagList.remove(i);
                break;
            }
        }
    }
    // With no rows left, no row click could clear the head box any more.
    if (m_tagList.isEmpty() && m_header->checkBox()->isChecked())
        m_header->checkBox()->setChecked(false);
    refreshList();
}

TagEditWidget::TagEditWidget(QWidget *parent)
    : BaseWidget(parent)
{
    setFixedHeight(223);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(41);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(25, 0, 0, 0);
    row->setSpacing(12);
    m_batch = new QPushButton(QStringLiteral("批量删除"), this);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_batch->setFixedSize(98, 30);
    m_cancel->setFixedSize(98, 30);
    row->addWidget(m_batch);
    row->addWidget(m_cancel);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    connect(m_batch, &QPushButton::clicked, this, &TagEditWidget::batchdelBtnClicked);
    connect(m_cancel, &QPushButton::clicked, this, &TagEditWidget::cancelBtnClicked);
}

// Wires the bars to the table: back goes out as signalReBack, batch delete acts on the table's
// checked items, and cancel unticks everything without leaving the page.
TagDetailPanel::TagDetailPanel(QWidget *parent, const QString &name)
    : BaseWidget(parent, name)
{
    QVBoxLayout *layout = tagPageLayout(this);
    auto *back = addTagTopBar(this, layout, QStringLiteral("back"), 70);
    auto *line = new VornLine(Qt::Horizontal, this);
    line->setFixedHeight(1);
    layout->addWidget(line);
    m_table = new TagListTabView(this, QString());
    m_table->initView();
    layout->addWidget(m_table);
    m_edit = new TagEditWidget(this);
    layout->addWidget(m_edit);
    connect(back, &QPushButton::clicked, this, &TagDetailPanel::signalReBack);
    connect(m_edit, &TagEditWidget::batchdelBtnClicked, m_table, &TagListTabView::deleteCheckedItems);
    connect(m_edit, &TagEditWidget::cancelBtnClicked, m_table, [this] { m_table->setAllChecked(false); });
}

// Only passes the id on; the panel keeps no copy of it.
void TagDetailPanel::setTagId(quint64 id)
{
    m_table->setLableId(id);
}

void TagDetailPanel::afterActive()
{
    m_table->afterActive();
}

void TagDetailPanel::afterDeactive()
{
    m_table->afterDeactive();
}

} // namespace Imx
