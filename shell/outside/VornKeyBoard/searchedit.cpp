/*
 * Wraps one line edit in a status bar widget and lets the network state decide whether it takes
 * input.
 */
#include "searchedit.h"

#include <QHBoxLayout>
#include <QLineEdit>

SearchEdit::SearchEdit(QWidget *parent, const QString &path)
    : BaseWidget(parent, path)
    , m_edit(new QLineEdit(this))
{
    setObjectName(QStringLiteral("SearchEdit"));
    m_edit->setPlaceholderText(QStringLiteral("代码/名称/拼音"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);
}

void SearchEdit::onNetIoReady(bool ready)
{
    // The edit starts enabled and accepts typing until the first call with false; disabling it
    // keeps its text.
    m_edit->setEnabled(ready);
}
