/*
 * Builds an icon and a caption in one row that act together as a button. A press sets m_pressed,
 * and the release that follows clears it and emits sigClicked.
 */
#include "vornfilterbutton.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
constexpr auto kFilterHeightPx = 20;
constexpr auto kIconSidePx = 20;
constexpr auto kFilterSpacingPx = 7;
} // namespace

VornFilterButton::VornFilterButton(QWidget *parent)
    : BaseWidget(parent, QString())
{
    setFixedHeight(kFilterHeightPx);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kFilterSpacingPx);
    m_imgLabel = new QLabel(this);
    m_imgLabel->setObjectName(QStringLiteral("ImgLabel"));
    m_imgLabel->setFixedSize(kIconSidePx, kIconSidePx);
    m_textLabel = new QLabel(QStringLiteral("筛选"), this);
    m_textLabel->setObjectName(QStringLiteral("TextLabel"));
    layout->addWidget(m_imgLabel);
    layout->addWidget(m_textLabel);
}

// The base handler is not called, since it would ignore the event and pass it on to the parent.
void VornFilterButton::mousePressEvent(QMouseEvent *)
{
    m_pressed = true;
}

void VornFilterButton::mouseReleaseEvent(QMouseEvent *)
{
    // A release without a press seen here is no click.
    if (!m_pressed)
        return;
    m_pressed = false;
    emit sigClicked();
}
