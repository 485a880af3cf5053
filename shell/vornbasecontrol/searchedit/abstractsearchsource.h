/*
 * Contract between the search edit and a supplier of result rows. The source gets the text,
 * answers with sigResultReady, and is then asked for its rows, sizes and painting.
 */
#pragma once

#include "vornbasecontrol_global.h"

#include <QModelIndex>
#include <QObject>
#include <QSize>
#include <QStyleOptionViewItem>
#include <QVariant>

class QPainter;

class VORNBASECONTROL_EXPORT AbstractSearchSource : public QObject
{
    Q_OBJECT
public:
    enum RowEvent {
        RowCurrent = 1,
        RowDoubleClick = 2,
        RowEnter = 3,
    };
    Q_ENUM(RowEvent)

    explicit AbstractSearchSource(QObject *parent = nullptr);

public slots:
    virtual void onSearchTextChanged(const QString &text) = 0;

public:
    virtual int rowCount() = 0;
    virtual int defaultSelectRow() = 0;
    virtual int columnCount(int row) = 0;
    virtual QSize columnSize(int row, int column) = 0;
    /* index carries the table row, counted over all sources, while the other methods get the
       source's own row. */
    virtual void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) = 0;
    virtual void rowEvent(int row, RowEvent event, const QVariant &value);
    virtual bool rowSelectable(int row);

signals:
    /* Also needed when nothing was found, as the edit waits for every source. */
    void sigResultReady(AbstractSearchSource *source);
    void sigHideResult();
    void sigSetEditText(const QString &text);
};
