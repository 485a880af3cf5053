#pragma once

#include "lists/baseitemdelegate.h"

#include <QPointer>

class QTreeView;

namespace Imx {

// Paints the diagnosis tree: product group rows with an arrow, customer rows
// like conversation rows. A press on a group row asks for it to be toggled.
class VORNIM_EXPORT DiagnosticstocDelegate : public BaseItemDelegate
{
    Q_OBJECT

public:
    explicit DiagnosticstocDelegate(QObject *parent = nullptr);

    void setTreeView(QTreeView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void expanded(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    void paintGroup(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintCustomer(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    QPointer<QTreeView> m_treeView;
    int m_arrowWidth = 9;
    int m_arrowHeight = 9;
    QString m_arrowUp = QStringLiteral(":/img/pages/arrowTop.png");
    QString m_arrowDown = QStringLiteral(":/img/pages/arrowBottom.png");
};

} // namespace Imx
