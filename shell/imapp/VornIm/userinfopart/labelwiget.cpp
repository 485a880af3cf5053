/*
 * Rebuilds a grid of label tags with an edit button in the cell after the last one. The button
 * runs the editor modally, then the customer is fetched again and the reply goes through
 * setLabels, so the tags show what the server holds. The user id must be set before the button is
 * used.
 */
#include "userinfopart/labelwiget.h"

#include "elidedlabel.h"
#include "immsgmanager/immsgmanager.h"
#include "userinfopart/labeleditwidget.h"

#include <QGridLayout>
#include <QPushButton>

namespace {
constexpr int kPerRow = 3;
constexpr int kEditSide = 14;
}

LabelWiget::LabelWiget(QWidget *parent)
    : BaseWidget(parent, QString())
{
    setMouseTracking(true);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(5);
}

LabelWiget::~LabelWiget()
{
    if (m_reqId != kNoRequest)
        IMMsgManager::instance()->cancleReq(m_reqId);
}

void LabelWiget::setLabels(const QVector<LabelInfo> &labels)
{
    m_labels = labels;
    // The layout does not own its widgets, so each is deleted beside its item. The old edit button
    // sits in the grid too and goes with them, hence the new one below.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }

    m_editBtn = new QPushButton(this);
    m_editBtn->setObjectName(QStringLiteral("labelEdit"));
    m_editBtn->setFixedSize(kEditSide, kEditSide);
    connect(m_editBtn, &QPushButton::clicked, this, &LabelWiget::onbtnClicked);

    for (int i = 0; i < labels.size(); ++i) {
        auto *tag = new ElidedLabel(QString::fromStdString(labels.at(i).lable_info), this);
        tag->setAlignment(Qt::AlignCenter);
        tag->setFixedSize(40, 19);
        m_grid->addWidget(tag, i / kPerRow, i % kPerRow);
    }
    const int n = labels.size();
    // With 3 labels the button starts a new line at row 1, column 0; with none it stands alone at
    // 0, 0.
    m_grid->addWidget(m_editBtn, n / kPerRow, n % kPerRow);
}

void LabelWiget::setEditEnabled(bool enabled)
{
    // No button exists before the first setLabels.
    if (m_editBtn)
        m_editBtn->setEnabled(enabled);
}

void LabelWiget::onbtnClicked()
{
    {
        // The inner block destroys the editor, which cancels its waiting requests, before the
        // reload is sent.
        LabelEditWidget editor(this);
        editor.setUserId(m_uid);
        editor.setLabels(m_labels);
        editor.exec();
    }

    IMMsgManager *manager = IMMsgManager::instance();
    if (m_reqId != kNoRequest)
        manager->cancleReq(m_reqId);
    GetCustomerInfoByIdRequest request;
    request.uids.append(m_uid);
    m_reqId = manager->sendGetCustomerInfoByIdRequest(
        request, [this](unsigned int id, const GetCustomerInfoByIdResponse &response) {
            onGetCustomerInfoByIdResponse(id, response);
        });
}

void LabelWiget::onGetCustomerInfoByIdResponse(unsigned int id, const GetCustomerInfoByIdResponse &response)
{
    if (id != m_reqId)
        return;
    m_reqId = kNoRequest;
    // A failed reload keeps the tags as they are; a good reply without a customer clears them.
    if (response.err_code != 0)
        return;
    setLabels(response.Customers.isEmpty() ? QVector<LabelInfo>() : response.Customers.first().labels);
}
