#include "mainstatusbar.h"

#include "searchedit.h"

#include <QHBoxLayout>

MainStatusBar::MainStatusBar(QWidget *parent, const QString &path)
    : StatusBar(parent, path)
{
    setFixedHeight(kHeight);
}

void MainStatusBar::createWg()
{
    if (m_searchEdit)
        return;
    m_searchEdit = new SearchEdit(nullptr, QStringLiteral("SearchEdit"));
    m_searchEdit->setOwner(this);
    m_searchEdit->setFixedWidth(160);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 1);
    layout->addStretch(1);
    layout->addWidget(m_searchEdit);
}

void MainStatusBar::onNetIoReady(bool ready)
{
    if (m_searchEdit)
        m_searchEdit->onNetIoReady(ready);
    StatusBar::onNetIoReady(ready);
}
