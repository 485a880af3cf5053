/*
 * Base for list widgets whose content and look come from a subclass. Implement rowCount,
 * itemSizeHint and paintItem, extend data where needed, then call initListView.
 */
#pragma once

#include "basewidget.h"
#include "vornbasecontrol_global.h"

#include <QModelIndex>
#include <QStyleOptionViewItem>
#include <QVariant>

class QAbstractItemModel;
class QItemSelectionModel;
class QListView;
class QPainter;
class VornListItemDelegate;
class VornListModel;

class VORNBASECONTROL_EXPORT VornListView : public BaseWidget
{
    Q_OBJECT
public:
    /* Questions the delegate puts to data(); they start above Qt::UserRole to stay clear of Qt's
       own roles, so a subclass needs other numbers for its roles. */
    enum ItemRole {
        PaintStandardBeforeRole = Qt::UserRole + 1,
        PaintStandardAfterRole = Qt::UserRole + 2,
        LastEventHandledRole = Qt::UserRole + 3,
    };

    explicit VornListView(QWidget *parent = nullptr);

    void initListView();
    QListView *getListView() const;
    void setOrientation(Qt::Orientation orientation);

    virtual int rowCount(const QModelIndex &parent) const = 0;
    virtual QVariant data(const QModelIndex &index, int role) const;
    virtual QSize itemSizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) = 0;
    virtual void paintItem(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) = 0;
    /* Runs before Qt's standard handling. Call setLastEventHandled(true) to stop that handling and
       false to let it continue. */
    virtual void editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                             const QModelIndex &index);
    virtual void onCurrentChanged(const QModelIndex &current, const QModelIndex &previous);
    virtual void onDoubleClicked(const QModelIndex &index);

protected:
    void dataAdded(int count);
    void dataReset();
    void setLastEventHandled(bool handled);

private:
    QListView *m_listView = nullptr;
    VornListModel *m_model = nullptr;
    VornListItemDelegate *m_delegate = nullptr;
    QItemSelectionModel *m_selectionModel = nullptr;
    /* Keeps its value between events until setLastEventHandled is called again. */
    bool m_lastEventHandled = false;
};
