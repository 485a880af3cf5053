/*
 * Fills a dialog with two rows of label buttons and sends each toggle to the server as its own
 * attach or detach request. Showing the dialog asks for the full label list, and the reply, good
 * or bad, builds both rows. The customer's uid and labels must be set before that reply, because
 * rows and requests read them. Buttons are found by label text in two maps, which lets a toggle in
 * one row be mirrored in the other. Request ids tell current replies from overtaken ones.
 */
#include "userinfopart/labeleditwidget.h"

#include "custombutton.h"
#include "helpers/imhelpers.h"
#include "immsgmanager/immsgmanager.h"
#include "titlebar.h"
#include "helpers/failurebox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kPerRow = 3;
}

LabelEditWidget::LabelEditWidget(QWidget *parent)
    : PopupTwinkleFrameDialog(parent, QString())
{
    setMouseTracking(true);
    setFixedWidth(280);
    setTitleFlags(WindowControlBox::CloseButton);
    createWg();
    if (TitleBar *title = getTilte())
        title->setWinTitle(QStringLiteral("编辑标签"), Qt::AlignLeft | Qt::AlignVCenter);
    setWindowTitle(QStringLiteral("编辑标签"));
}

LabelEditWidget::~LabelEditWidget()
{
    // The reply callbacks capture this, so none may stay registered after destruction. The latest
    // toggle needs no extra cancel, since its id is in m_relationPending too.
    IMMsgManager *manager = IMMsgManager::instance();
    if (m_listReqId != kNoRequest)
        manager->cancleReq(m_listReqId);
    for (unsigned int id : qAsConst(m_relationPending))
        manager->cancleReq(id);
}

void LabelEditWidget::showEvent(QShowEvent *event)
{
    PopupTwinkleFrameDialog::showEvent(event);
    requestAllLabels(kListLabels, LabelInfo());
}

void LabelEditWidget::requestAllLabels(int type, const LabelInfo &label)
{
    IMMsgManager *manager = IMMsgManager::instance();
    // One list request waits at a time: the older one is cancelled before its id is overwritten,
    // or the destructor could no longer reach it.
    if (m_listReqId != kNoRequest)
        manager->cancleReq(m_listReqId);
    StaffLabelManageRequest request;
    request.type = static_cast<unsigned int>(type);
    request.staff_lable_info.append(label);
    m_listReqId = manager->sendStaffLabelManageRequest(
        request, [this](unsigned int id, const StaffLabelManageResponse &response) {
            onStaffLabelManageResponse(id, response);
        });
}

void LabelEditWidget::onStaffLabelManageResponse(unsigned int id, const StaffLabelManageResponse &response)
{
    if (id != m_listReqId)
        return;
    m_listReqId = kNoRequest;
    // A failed reply counts as an empty list, so the dialog still shows the customer's own labels
    // and the done button.
    m_allLabels = response.err_code == 0 ? response.labels : QVector<LabelInfo>();
    buildLabelGrids();
}

// Labels are matched by text, not by lable_id, in line with the button maps, which are keyed by
// text too.
bool LabelEditWidget::hasCustomerLabel(const LabelInfo &label) const
{
    return std::any_of(m_customerLabels.cbegin(), m_customerLabels.cend(),
                       [&](const LabelInfo &each) { return each.lable_info == label.lable_info; });
}

QWidget *LabelEditWidget::buildRow(const QString &caption, const QVector<LabelInfo> &labels, bool customerRow)
{
    auto *row = new QWidget(m_body);
    auto *line = new QHBoxLayout(row);
    line->setSpacing(5);
    line->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(caption, row);
    line->addWidget(title, 0, Qt::AlignTop);
    auto *grid = new QGridLayout;
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    QMap<QString, CustomButton *> &map = customerRow ? m_attachedButtons : m_allButtons;
    for (int i = 0; i < labels.size(); ++i) {
        const QString text = QString::fromStdString(labels.at(i).lable_info);
        auto *button = new CustomButton(text, this);
        button->setCheckable(true);
        // The state is set before the connect, so building a row sends no requests. Customer row
        // buttons start checked, the others only if the customer has a label of that text.
        button->setChecked(customerRow || hasCustomerLabel(labels.at(i)));
        connect(button, QOverload<bool>::of(&CustomButton::btnChecked), this,
                customerRow ? &LabelEditWidget::onAlreadyBtnChecked : &LabelEditWidget::onAllBtnChecked);
        // Fills from left to right: index 4 goes to row 1, column 1.
        grid->addWidget(button, i / kPerRow, i % kPerRow);
        map.insert(text, button);
    }
    // Adding the grid to a layout that already belongs to row makes row the parent of the buttons,
    // so they are deleted with m_body although they were created on the dialog.
    line->addLayout(grid);
    line->addStretch();
    return row;
}

void LabelEditWidget::buildLabelGrids()
{
    BaseWidget *central = getCentralWidget();
    if (!central)
        return;
    // A second reply (another opening) rebuilds the body from scratch.
    delete m_body;
    // The buttons died with the old body, so the maps must be emptied before a lookup can return
    // one of them.
    m_attachedButtons.clear();
    m_allButtons.clear();
    // A widget takes only one layout, so later rebuilds reuse it and swap just the body inside.
    if (!central->layout()) {
        auto *holder = new QVBoxLayout(central);
        holder->setContentsMargins(0, 0, 0, 0);
    }
    m_body = new QWidget(central);
    central->layout()->addWidget(m_body);

    auto *column = new QVBoxLayout(m_body);
    column->setSpacing(0);
    column->setContentsMargins(25, 0, 0, 0);
    column->addSpacing(30);
    column->addWidget(buildRow(QStringLiteral("已有标签:"), m_customerLabels, true));
    column->addSpacing(21);
    column->addWidget(buildRow(QStringLiteral("全部标签:"), m_allLabels, false));
    column->addSpacing(29);
    auto *done = new QPushButton(QStringLiteral("完成"), m_body);
    done->setObjectName(QStringLiteral("done"));
    connect(done, &QPushButton::clicked, this, &QDialog::close);
    column->addWidget(done);
    column->addSpacing(24);
}

void LabelEditWidget::onAllBtnChecked(bool isChecked)
{
    auto *button = qobject_cast<CustomButton *>(sender());
    if (!button)
        return;
    const QString text = button->text();
    // value() gives null when the customer row has no button of this text, as for a label the
    // customer did not have; then there is nothing to mirror.
    if (CustomButton *mirror = m_attachedButtons.value(text))
        mirror->setChecked(isChecked);
    quint64 labelId = imnotset::kUInt64;
    for (const LabelInfo &label : qAsConst(m_allLabels)) {
        if (QString::fromStdString(label.lable_info) == text) {
            labelId = label.lable_id;
            break;
        }
    }
    sendRelationRequest(isChecked ? kAttach : kDetach, labelId);
}

void LabelEditWidget::onAlreadyBtnChecked(bool isChecked)
{
    auto *button = qobject_cast<CustomButton *>(sender());
    if (!button)
        return;
    const QString text = button->text();
    if (CustomButton *mirror = m_allButtons.value(text))
        mirror->setChecked(isChecked);
    quint64 labelId = imnotset::kUInt64;
    // This row looks the id up in the customer's own labels, so it does not depend on the full
    // list having loaded.
    for (const LabelInfo &label : qAsConst(m_customerLabels)) {
        if (QString::fromStdString(label.lable_info) == text) {
            labelId = label.lable_id;
            break;
        }
    }
    sendRelationRequest(isChecked ? kAttach : kDetach, labelId);
}

void LabelEditWidget::sendRelationRequest(int type, quint64 labelId)
{
    StaffLabelRelationRequest request;
    request.type = static_cast<unsigned int>(type);
    StaffLabelWithCustomer entry;
    entry.uid = m_uid;
    entry.staff_lable_id = labelId;
    request.labels.append(entry);
    // uid and labelId are copied into the callback, so the signal names what this request was
    // about even if setUserId is called meanwhile.
    const quint64 uid = m_uid;
    m_relationReqId = IMMsgManager::instance()->sendStaffLabelRelationRequest(
        request, [this, type, uid, labelId](unsigned int id, const StaffLabelRelationResponse &response) {
            m_relationPending.remove(id);
            // Example: toggles with ids 7 and 8 are waiting. The success of 7 is dropped because
            // m_relationReqId is 8; the success of 8 emits the signal.
            const bool latest = id == m_relationReqId;
            if (latest)
                m_relationReqId = kNoRequest;
            if (response.err_code == 0) {
                if (latest)
                    emit signalDeletedTag(uid, labelId);
                return;
            }
            // Every failure is told, also one a newer toggle has overtaken.
            const QString prefix = type == kAttach ? QStringLiteral("标签绑定失败：") : QStringLiteral("标签解绑失败：");
            Imx::FailureBox::show(this, QStringLiteral("系统提示"),
                                  prefix + getRetCodeText(response.err_code, QString::fromStdString(response.err_msg)));
        });
    // The id is known only once the send has returned, so the callback, which removes it again,
    // must run later than this line.
    m_relationPending.insert(m_relationReqId);
}
