#pragma once

#include "maillist/tabcolumninfo.h"
#include "vornim_global.h"

#include <QHeaderView>
#include <QVector>

namespace Imx {

// The contact tables' header: titles, the sort arrow on sortable columns
// only, and a check-all box on a check column. Clicks on columns that do not
// sort never reach QHeaderView's sorting.
class VORNIM_EXPORT BaseHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit BaseHeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);

    virtual void setColumnInfos(const QVector<TabColumnInfo> &infos);
    QVector<TabColumnInfo> columnInfos() const { return m_infos; }

    bool isChecked() const { return m_checked; }
    bool isPartial() const { return m_partial; }
    void setChecked(bool checked);

signals:
    void stateChanged(int nState);

public slots:
    void onStateChanged(int state);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TabColumnInfo infoOf(int logicalIndex) const;
    bool isCheckSection(int logicalIndex) const;

    QVector<TabColumnInfo> m_infos;
    int m_leftMargin = 0;
    int m_rightMargin = 0;
    bool m_pressed = false;
    bool m_checked = false;
    bool m_partialSeen = false;
    bool m_partial = false;
};

} // namespace Imx
