#include "customeditwidget.h"

#include "characterlimit.h"
#include "customlineedit.h"

#include <QHBoxLayout>
#include <QPushButton>

#include <algorithm>

namespace {
constexpr auto kRowHeightPx = 16;
constexpr auto kEditPaddingPx = 4;
constexpr auto kWidgetPaddingPx = 18;
constexpr auto kButtonSidePx = 14;
constexpr auto kEditingWidthPx = 90;
} // namespace

CustomEditWidget::CustomEditWidget(const QString &text, QWidget *parent)
    : BaseWidget(parent, QString())
    , m_text(text)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    createWg();
}

void CustomEditWidget::createWg()
{
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The old edit may still hold the focus; quietly drop it first.
            w->disconnect(this);
            w->hide();
            w->deleteLater();
        }
        delete item;
    }

    m_lineEdit = new CustomLineEdit(this);
    m_lineEdit->setFixedSize(m_lineEdit->fontMetrics().horizontalAdvance(m_text) + kEditPaddingPx, kRowHeightPx);
    m_lineEdit->setEnabled(false);
    m_editBtn = new QPushButton(this);
    m_editBtn->setFixedSize(kButtonSidePx, kButtonSidePx);
    m_layout->addWidget(m_lineEdit);
    m_layout->addWidget(m_editBtn);

    m_lineEdit->setText(m_text);
    m_lineEdit->setTextMargins(0, 0, 0, 2);
    // The limit is in characters. QLineEdit counts UTF-16 units and would cut
    // an emoji typed at the limit in half; the unit bound only keeps a paste
    // short, and an edit past the limit in characters is refused below. Done
    // on the edit's text rather than with a validator, so that a caller's own
    // validator (the funds editor's digits) keeps the limit too. The bound
    // never falls below the text given, which setMaxLength would cut.
    m_lineEdit->setMaxLength(std::max(2 * kMaxCharacters, int(m_text.size())));
    m_accepted = m_text;
    m_finished = false;

    connect(m_editBtn, &QPushButton::clicked, this, &CustomEditWidget::onBtnClicked);
    connect(m_lineEdit, &CustomLineEdit::enterPressed, this, &CustomEditWidget::onEditFinished);
    connect(m_lineEdit, &CustomLineEdit::LostFocus, this, &CustomEditWidget::onLostFocus);
    connect(m_lineEdit, &QLineEdit::textEdited, this, &CustomEditWidget::refuseOverLimit);

    setFixedSize(m_lineEdit->fontMetrics().horizontalAdvance(m_text) + kWidgetPaddingPx, kRowHeightPx);
}

void CustomEditWidget::refuseOverLimit(const QString &text)
{
    // A longer text given by the caller may still be shortened. A paste the
    // unit bound cut inside a surrogate pair is refused whole.
    const int count = characterCount(text);
    const bool withinLimit = count <= kMaxCharacters || count < characterCount(m_accepted);
    if (withinLimit && loneSurrogates(text) <= loneSurrogates(m_accepted)) {
        m_accepted = text;
        return;
    }
    const int cursor = m_lineEdit->cursorPosition() - (text.size() - m_accepted.size());
    m_lineEdit->setText(m_accepted);
    m_lineEdit->setCursorPosition(qBound(0, cursor, m_accepted.size()));
}

void CustomEditWidget::fitToText()
{
    const int w = m_lineEdit->fontMetrics().horizontalAdvance(m_text);
    m_lineEdit->setFixedSize(w + kEditPaddingPx, kRowHeightPx);
    setFixedSize(w + kWidgetPaddingPx, kRowHeightPx);
}

void CustomEditWidget::onBtnClicked()
{
    m_editBtn->hide();
    m_lineEdit->setEnabled(true);
    setFixedWidth(kEditingWidthPx);
    m_lineEdit->setFixedWidth(kEditingWidthPx);
    m_lineEdit->setFocus();
}

void CustomEditWidget::onEditFinished()
{
    m_finished = true;
    m_editBtn->show();
    m_lineEdit->setEnabled(false);
    m_text = m_lineEdit->text();
    emit editFinished(m_text);
    fitToText();
}

void CustomEditWidget::onLostFocus()
{
    if (!m_finished)
        onEditFinished();
    m_finished = false;
}

void CustomEditWidget::resizeEx()
{
    m_text = m_lineEdit->text();
    fitToText();
}

void CustomEditWidget::setBtnEnabled(bool enabled)
{
    m_editBtn->setEnabled(enabled);
}

void CustomEditWidget::setText(const QString &text)
{
    m_text = text;
    createWg();
}

CustomLineEdit *CustomEditWidget::lineEdit() const
{
    return m_lineEdit;
}
