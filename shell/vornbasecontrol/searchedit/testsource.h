/*
 * Declares a search source with generated rows, which keeps nothing but the last search text.
 */
#pragma once

#include "searchedit/abstractsearchsource.h"
#include "vornbasecontrol_global.h"

class VORNBASECONTROL_EXPORT TestSource : public AbstractSearchSource
{
    Q_OBJECT
public:
    explicit TestSource(QObject *parent = nullptr);

    void onSearchTextChanged(const QString &text) override;
    int rowCount() override;
    int defaultSelectRow() override;
    int columnCount(int row) override;
    QSize columnSize(int row, int column) override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) override;
    void rowEvent(int row, RowEvent event, const QVariant &value) override;
    bool rowSelectable(int row) override;

private:
    /* Last text received; its length decides the row count, so a change calls for sigResultReady. */
    QString m_text;
};
