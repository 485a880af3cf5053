#pragma once

#include "lists/delegates/plaintextitemdelegate.h"

namespace Imx {

// A time_t cell as local date and time; -1 (not set) shows "--".
class VORNIM_EXPORT DateTimeItemDelegate : public PlainTextItemDelegate
{
    Q_OBJECT

public:
    explicit DateTimeItemDelegate(const QString &format, QObject *parent = nullptr);

    QString format() const { return m_format; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QString m_format;
};

} // namespace Imx
