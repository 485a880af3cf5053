#pragma once

#include "vornim_global.h"

#include <QStyledItemDelegate>

class VORNIM_EXPORT IMSearchDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 66;

    explicit IMSearchDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The caption of a row: name and nickname when together they stay short.
    static QString displayText(const QString &name, const QString &nickname);
};
