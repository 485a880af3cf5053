/*
 * Shows a colour as a small swatch and lets a left click change it. The press sets m_pressed, and
 * the release opens the dialog through askColor() if the widget is enabled and modifying is
 * allowed. A valid answer goes through setColor(), which also repaints.
 */
#include "colorwidget.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr auto kSwatchWidthPx = 40;
constexpr auto kSwatchHeightPx = 20;
} // namespace

ColorWidget::ColorWidget(const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedSize(kSwatchWidthPx, kSwatchHeightPx);
}

QColor ColorWidget::color() const
{
    return m_color;
}

void ColorWidget::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ColorWidget::setEnableModifyColor(bool enable)
{
    m_modifyEnabled = enable;
}

void ColorWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawRect(rect());
}

void ColorWidget::mousePressEvent(QMouseEvent *event)
{
    // The base handler is not called, so the press stays accepted and does not travel on to the
    // parent widget.
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
}

void ColorWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (isEnabled() && m_modifyEnabled && m_pressed) {
        const QColor chosen = askColor(m_color);
        if (chosen.isValid())
            setColor(chosen);
    }
    // Cleared whether or not the dialog was opened, so a later release needs a new press of its
    // own.
    m_pressed = false;
}

QColor ColorWidget::askColor(const QColor &initial)
{
    return QColorDialog::getColor(initial, this);
}
