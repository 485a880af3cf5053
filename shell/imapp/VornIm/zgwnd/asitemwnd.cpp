#include "asitemwnd.h"

#include "asbuttomframe.h"
#include "astopframe.h"
#include "itemeditwnd.h"

#include <QVBoxLayout>

ASItemWnd::ASItemWnd(int index, int listType, const AssertStkData &data, QWidget *parent)
    : QFrame(parent)
    , m_data(data)
    , m_listType(listType)
    , m_index(index)
    , m_requestId(data.msgId)
{
    m_body = new QFrame(this);

    m_editor = new ItemEditWnd(m_body);
    m_editor->setFixedHeight(kEditorHeight);
    installEventFilter(m_editor);

    m_bottom = new ASButtomFrame(listType, data.time, m_body);
    m_bottom->setFixedHeight(52);
    connect(m_bottom, &ASButtomFrame::signalHideBtnClicked, this, &ASItemWnd::slotHideClicked);
    connect(m_bottom, &ASButtomFrame::signalEnsureBtnClicked, this, &ASItemWnd::slotEnsureClicked);
    connect(m_bottom, &ASButtomFrame::signalCancleBtnClicked, this, &ASItemWnd::slotCancleClicked);

    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(12, 0, 0, 12);
    bodyLayout->setSpacing(0);
    bodyLayout->addWidget(m_editor);
    bodyLayout->addWidget(m_bottom);
    bodyLayout->addStretch();
    m_body->setContentsMargins(0, 0, 0, 0);

    m_top = new ASTopFrame(listType, this);
    m_top->setFixedHeight(53);
    m_top->setData(QStringLiteral("%1").arg(data.text), data.time);
    connect(m_top, &ASTopFrame::signalBtnClicked, this, &ASItemWnd::slotFindAndReplyClicked);
    connect(m_top, &ASTopFrame::signalRecentClicked, this, [this] { emit signalRecentItemSelect(m_index); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_top);
    layout->addWidget(m_body);
    setContentsMargins(0, 0, 0, 0);

    m_body->setVisible(data.expanded);
}

void ASItemWnd::setIndex(qint64 index)
{
    m_index = index;
    update();
}

void ASItemWnd::slotHideClicked()
{
    m_body->hide();
}

void ASItemWnd::slotCancleClicked()
{
    m_body->hide();
}

void ASItemWnd::slotFindAndReplyClicked()
{
    m_body->show();
}

void ASItemWnd::slotEnsureClicked()
{
}
