/*
 * Builds the top of a search page: a HeadLabel above a line edit that carries its own button. Each
 * change of the text, typed or set by code, and each button click end in m_onSearch with the
 * edit's current text, so a click repeats the last search. An empty callback is skipped.
 */
#include "historynavigative/faceinputwnd.h"

#include "historynavigative/headlabel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kHeadingHeight = 55;
constexpr int kButtonRoom = 28;
}

FaceInputWnd::FaceInputWnd(SearchCallback onSearch, QWidget *parent)
    : QFrame(parent)
    , m_onSearch(std::move(onSearch))
{
    setObjectName(QStringLiteral("FaceInputWnd"));

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("searchEdit"));
    m_edit->setPlaceholderText(QStringLiteral("搜索"));
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_onSearch)
            m_onSearch(text);
    });

    m_button = new QPushButton(m_edit);
    m_button->setObjectName(QStringLiteral("searchBtn"));
    m_button->setToolTip(QStringLiteral("搜索"));
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_onSearch)
            m_onSearch(m_edit->text());
    });

    // Right-to-left after the stretch puts the button at the edit's left end.
    auto *inside = new QHBoxLayout(m_edit);
    inside->setContentsMargins(12, 0, 7, 0);
    inside->addStretch();
    inside->setDirection(QBoxLayout::RightToLeft);
    inside->addWidget(m_button);
    const QMargins margins = m_edit->textMargins();
    // The layout inside the edit places the button but does not move the text, which would run
    // under it; 28 px are added to the left margin already there.
    m_edit->setTextMargins(margins.left() + kButtonRoom, margins.top(), kButtonRoom, margins.bottom());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 0, 14, 0);
    column->setSpacing(0);
    m_head = new HeadLabel(QStringLiteral("customer"), QStringLiteral(":/img/test.jpg"), this);
    m_head->setFixedHeight(kHeadingHeight);
    column->addWidget(m_head);
    column->addWidget(m_edit);
}
