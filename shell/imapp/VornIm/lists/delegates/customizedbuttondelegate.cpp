#include "lists/delegates/customizedbuttondelegate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleOptionButton>

namespace Imx {

namespace {
constexpr int kHitInset = 5;
constexpr int kDrawInset = 20;
} // namespace

CustomizedButtonDelegate::CustomizedButtonDelegate(const QString &caption, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_button(new QPushButton(QStringLiteral("open")))
    , m_caption(caption)
{
    m_button->setStyleSheet(QStringLiteral(
        "QPushButton {color:black; background:transparent;}                                                        "
        "QPushButton:hover {color: blue; background:transparent;}"));
}

CustomizedButtonDelegate::~CustomizedButtonDelegate()
{
    if (m_cursorPushed)
        QApplication::restoreOverrideCursor();
    delete m_button;
}

void CustomizedButtonDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);

    QStyleOptionButton button;
    button.state = QStyle::State_Enabled;
    button.text = m_caption;
    button.rect = option.rect.adjusted(kDrawInset, kDrawInset, -kDrawInset, -kDrawInset);
    if (button.rect.contains(m_lastPos)) {
        if (m_state == Hovered)
            button.state |= QStyle::State_MouseOver;
        else if (m_state == Pressed)
            button.state |= QStyle::State_Sunken;
    }
    m_button->style()->drawControl(QStyle::CE_PushButton, &button, painter, m_button);
}

bool CustomizedButtonDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                           const QModelIndex &index)
{
    m_state = NoPress;
    if (m_cursorPushed) {
        QApplication::restoreOverrideCursor();
        m_cursorPushed = false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove
        && type != QEvent::MouseButtonDblClick)
        return false;
    m_lastPos = static_cast<QMouseEvent *>(event)->pos();
    if (!option.rect.adjusted(kHitInset, kHitInset, -kHitInset, -kHitInset).contains(m_lastPos))
        return false;
    if (type == QEvent::MouseButtonPress) {
        m_state = Pressed;
    } else if (type == QEvent::MouseButtonRelease) {
        emit click(index);
    } else if (type == QEvent::MouseMove) {
        QApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
        m_cursorPushed = true;
        m_state = Hovered;
    }
    return true;
}

} // namespace Imx
