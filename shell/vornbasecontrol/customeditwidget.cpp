#include "customeditwidget.h"

#include "customlineedit.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {
constexpr auto kRowHeightPx = 16;
constexpr auto kEditPaddingPx = 4;
constexpr auto kWidgetPaddingPx = 18;
constexpr auto kButtonSidePx = 14;
constexpr auto kEditingWidthPx = 90;
constexpr auto kMaxTextLength = 10;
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
    m_lineEdit->setMaxLength(kMaxTextLength);
    m_finished = false;

    connect(m_editBtn, &QPushButton::clicked, this, &CustomEditWidget::onBtnClicked);
    connect(m_lineEdit, &CustomLineEdit::enterPressed, this, &CustomEditWidget::onEditFinished);
    connect(m_lineEdit, &CustomLineEdit::LostFocus, this, &CustomEditWidget::onLostFocus);

    setFixedSize(m_lineEdit->fontMetrics().horizontalAdvance(m_text) + kWidgetPaddingPx, kRowHeightPx);
}

void CustomEditWidget::fitToText()
{
    const int w = m_lineEdit->fontMetrics().horizontalAdvance(m_text);
    m_lineEdit->setFixedSize(w + kEditPaddingPx, kRowHeightPx);
    setFixedSize(w + kWidgetPaddingPx, kRowHeightPx);
}

void CustomEditWidget::onBtnClicked()
{
    // A Return whose disabling of the edit caused no focus loss must not
    // swallow the end of this next edit.
    m_finished = false;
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
