#pragma once

#include "vornim_global.h"

#include <QPoint>
#include <QStyledItemDelegate>

class QPushButton;

namespace Imx {

// A push button drawn in every cell of a column; a release on it clicks.
class VORNIM_EXPORT CustomizedButtonDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum PressState { NoPress = -1, Hovered = 0, Pressed = 1 };

    explicit CustomizedButtonDelegate(const QString &caption, QObject *parent = nullptr);
    ~CustomizedButtonDelegate() override;

    int pressState() const { return m_state; }
    QString caption() const { return m_caption; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void click(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    QPoint m_lastPos;
    int m_state = NoPress;
    QPushButton *m_button = nullptr;
    QString m_caption;
    // Only the cursor this delegate pushed is popped again, never one that
    // other code set.
    bool m_cursorPushed = false;
};

} // namespace Imx
