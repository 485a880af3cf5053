#pragma once

#include "vornim_global.h"

#include <QFont>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace Imx {

// A head image made a disc: 2r by 2r, transparent outside the inscribed circle.
VORNIM_EXPORT QPixmap makeRoundPixmap(const QPixmap &source, int radius);

// Delegates of the chat lists share one text font and one alignment.
class VORNIM_EXPORT BaseItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit BaseItemDelegate(QObject *parent = nullptr);

    int margin() const { return m_margin; }
    void setMargin(int margin) { m_margin = margin; }
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }
    QFont font() const { return m_font; }
    void setFont(const QFont &font) { m_font = font; }

    // The rectangle inset by the margin on the aligned side; unchanged when
    // the alignment is neither left nor right.
    QRect alignedRect(Qt::Alignment alignment, const QRect &rect) const;

private:
    int m_margin = 0;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    QFont m_font;
};

} // namespace Imx
