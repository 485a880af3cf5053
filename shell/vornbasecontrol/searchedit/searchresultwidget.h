/*
 * Declares the result panel of the search edit, a table fed by a borrowed list of sources.
 */
#pragma once

#include "basewidget.h"
#include "vornbasecontrol_global.h"

#include <QList>
#include <QModelIndex>

class AbstractSearchSource;
class SearchResultTableItemDelegate;
class SearchResultTableItemModel;
class SearchResultTableView;

class VORNBASECONTROL_EXPORT SearchResultWidget : public BaseWidget
{
    Q_OBJECT
public:
    SearchResultWidget(const QList<AbstractSearchSource *> *sources, QWidget *parent = nullptr);

    /* Call after the sources' results have changed; if there are rows, it also moves the keyboard
       focus to the table. */
    void refresh();
    SearchResultTableView *tableView() const;
    void onKeyPressed(int key);
    void setFirstShow(bool firstShow);

private slots:
    void onCurrentRowChanged(const QModelIndex &current, const QModelIndex &previous);
    void onDoubleClicked(const QModelIndex &index);

private:
    /* row counts over the whole table; event is an AbstractSearchSource::RowEvent value. */
    void sendRowEvent(int row, int event);

    /* The list must outlive the widget. */
    const QList<AbstractSearchSource *> *m_sources = nullptr;
    bool m_firstShow = true;
    SearchResultTableView *m_table = nullptr;
    SearchResultTableItemDelegate *m_delegate = nullptr;
    SearchResultTableItemModel *m_model = nullptr;
};
