#pragma once

#include <QHBoxLayout>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace Imx {

// The label pages share one frame: a borderless column whose top is a bar
// holding a single button, with the same gaps above and below it.
inline QVBoxLayout *tagPageLayout(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

inline QPushButton *addTagTopBar(QWidget *page, QVBoxLayout *layout, const QString &objectName, int width)
{
    layout->addSpacing(26);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addSpacing(20);
    auto *button = new QPushButton(page);
    button->setObjectName(objectName);
    button->setFixedSize(width, 32);
    top->addWidget(button);
    top->addSpacing(20);
    top->addStretch();
    layout->addLayout(top);
    layout->addSpacing(26);
    return button;
}

} // namespace Imx
