/*
 * Centres one checkable button in a widget without margins and forwards its clicks. Qt toggles the
 * button before it emits clicked, so the forwarded flag is the new state.
 */
#include "expandwidget.h"

#include <QHBoxLayout>
#include <QPushButton>

ExpandWidget::ExpandWidget(QWidget *parent)
    : BaseWidget(parent, QString())
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_button = new QPushButton(this);
    m_button->setCheckable(true);
    layout->addWidget(m_button, 0, Qt::AlignCenter);
    connect(m_button, &QPushButton::clicked, this, qOverload<bool>(&ExpandWidget::btnClicked));
}

void ExpandWidget::setBtnChecked(bool checked)
{
    // Changing the state from code does not emit clicked, so btnClicked stays silent.
    m_button->setChecked(checked);
}

void ExpandWidget::setBtnName(const QString &name)
{
    m_button->setObjectName(name);
}

void ExpandWidget::setBtnSize(int width, int height)
{
    m_button->setFixedSize(width, height);
}
