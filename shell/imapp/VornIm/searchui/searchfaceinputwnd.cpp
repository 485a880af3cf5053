/*
 * Builds a one-row search field and passes its text to a single callback. The callback runs when
 * the text changes, when the search button is clicked and when updatePosition() is called, so it
 * can receive the same text more than once. The view is only handed on to the edit.
 */
#include "searchfaceinputwnd.h"

#include "imlineedit.h"

#include <QBoxLayout>
#include <QPushButton>

namespace {
constexpr int kEditWidth = 232;
constexpr int kEditHeight = 33;
} // namespace

SearchFaceInputWnd::SearchFaceInputWnd(IMSearchView *view, std::function<void(const QString &)> textCallback,
                                       QWidget *parent)
    : QFrame(parent)
    , m_textCallback(std::move(textCallback))
{
    setObjectName(QStringLiteral("SearchFaceInputWnd"));
    auto *rowLayout = new QVBoxLayout(this);
    rowLayout->setSpacing(0);
    rowLayout->setContentsMargins(0, 0, 0, 0);

    m_edit = new IMLineEdit(view, this);
    m_edit->setObjectName(QStringLiteral("searchEdit"));
    m_edit->setFixedSize(kEditWidth, kEditHeight);
    m_edit->setPlaceholderText(QStringLiteral("搜索联系人"));
    rowLayout->addWidget(m_edit);

    m_searchBtn = new QPushButton(m_edit);
    m_searchBtn->setObjectName(QStringLiteral("searchBtn"));
    m_clearBtn = new QPushButton(m_edit);
    m_clearBtn->setObjectName(QStringLiteral("clearBtn"));
    // The layout belongs to the edit itself, so both buttons lie inside it. Right to left, the
    // first one added, clear, sits at the right end and search at the left.
    auto *buttons = new QHBoxLayout(m_edit);
    buttons->setDirection(QBoxLayout::RightToLeft);
    buttons->setContentsMargins(15, 0, 7, 0);
    buttons->addWidget(m_clearBtn);
    buttons->addStretch();
    buttons->addWidget(m_searchBtn);
    const QMargins margins = m_edit->textMargins();
    // Keeps typed text from running under the search button on the left.
    m_edit->setTextMargins(margins.left() + 23, margins.top(), 15, margins.bottom());
    m_clearBtn->hide();

    connect(m_edit, &QLineEdit::textChanged, this, &SearchFaceInputWnd::onTextChanged);
    connect(m_searchBtn, &QPushButton::clicked, this, [this] {
        if (m_textCallback)
            m_textCallback(m_edit->text());
    });
    connect(m_clearBtn, &QPushButton::clicked, this, [this] {
        // Clearing text emits textChanged, so the callback also gets the empty string.
        m_edit->clear();
        m_clearBtn->hide();
    });
}

void SearchFaceInputWnd::onTextChanged(const QString &text)
{
    m_clearBtn->setVisible(!text.isEmpty());
    if (m_textCallback)
        m_textCallback(text);
}

void SearchFaceInputWnd::updatePosition()
{
    if (m_textCallback)
        m_textCallback(m_edit->text());
}

QLineEdit *SearchFaceInputWnd::getInput() const
{
    return m_edit;
}
