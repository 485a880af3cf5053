/*
 * Draws a coloured border around a frameless dialog and switches its colour when Windows reports
 * that the window's frame became active or inactive.
 */
#include "vorntwinklebasedialog.h"

#include "nativewindowmessage.h"

#include <QPainter>

namespace {

const QByteArray kWindowsMessageType = QByteArrayLiteral("windows_generic_MSG");

} // namespace

VornTwinkleBaseDialog::VornTwinkleBaseDialog(QWidget *parent, const QString &path)
    : BaseDialog(parent, path)
    , m_deActiveColor(QStringLiteral("#ffd74e"))
    , m_activeColor(QStringLiteral("#2f2f2f"))
{
    // Adds to the existing flags, so those set by the base dialog are kept.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setMouseTracking(true);
}

VornTwinkleBaseDialog::~VornTwinkleBaseDialog() = default;

bool VornTwinkleBaseDialog::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    if (eventType == kWindowsMessageType && message) {
        const auto *msg = static_cast<const NativeWindowMessage *>(message);
        // The handle check ignores messages meant for another native window.
        if (msg->message == NativeWindowMessage::kNcActivate && msg->hwnd == static_cast<quintptr>(winId())) {
            m_bActived = msg->wParam != 0;
            update();
        }
    }
    // The message is observed, not consumed, so normal handling always continues.
    return BaseDialog::nativeEvent(eventType, message, result);
}

void VornTwinkleBaseDialog::paintEvent(QPaintEvent *event)
{
    const QColor color = m_bActived ? m_activeColor : m_deActiveColor;
    const QRect outer = rect();
    // Subtracting the inset rectangle leaves a frame: with a border of 2, a 100 by 80 dialog loses
    // a 96 by 76 centre, which stays unpainted here.
    const QRegion ring = QRegion(outer) - QRegion(outer.adjusted(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth));
    {
        // The block ends this painter before the event is passed on, as a widget allows one active
        // painter at a time.
        QPainter painter(this);
        painter.setClipRegion(ring);
        painter.fillRect(outer, color);
    }
    QWidget::paintEvent(event);
}
