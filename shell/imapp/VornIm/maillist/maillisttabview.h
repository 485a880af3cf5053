/*
 * Declares the contact table view together with the objects it wires up: model, provider, proxy,
 * header and delegates. Derived tables change it through columnInfos and the virtual click slots,
 * and they reuse initView and the visible window logic. The pointers stay null until initView has
 * run, so it comes before activation, selection or sorting.
 */
#pragma once

#include "lists/imbasetabview.h"
#include "maillist/tabcolumninfo.h"
#include "vornim_global.h"

#include <QPointer>
#include <QVector>

class QItemSelectionModel;
class QSortFilterProxyModel;
class QStyledItemDelegate;
#include "userinfopart/userinfowidget.h"

namespace Imx {

class BaseHeaderView;
class CheckColumnDelegate;
class CustomizedButtonDelegate;
class DateTimeItemDelegate;
class MailHeadItemDelegate;
class MailListModel;
class MailListProvider;
class PlainTextItemDelegate;

// The adviser's whole contact list: one row per customer, data for the rows
// on screen only, sorting by money columns, the customer card from the head
// image and the customer's uid on a double click.
class VORNIM_EXPORT MailListTabView : public ImBaseTabView
{
    Q_OBJECT

public:
    // All bits set, so that it differs from 0, which itemClicked treats as no customer.
    static constexpr quint64 kNoUid = ~quint64(0);
    static constexpr const char *kDateFormat = "yyyy/MM/dd hh:mm";

    explicit MailListTabView(QWidget *parent = nullptr, const QString &name = QString());

    // Call once, before the view is activated or shown: the activation and window methods use the
    // model and provider without a null check.
    void initView();
    virtual QVector<TabColumnInfo> columnInfos() const;
    QStyledItemDelegate *delegateForRole(int role);
    void setCurrentUser(quint64 uid);
    quint64 currentUid() const { return m_currentUid; }

    MailListModel *model() const { return m_model; }
    MailListProvider *provider() const { return m_provider; }
    BaseHeaderView *header() const { return m_header; }
    QSortFilterProxyModel *proxy() const { return m_proxy; }
    UserInfoWidget *customerCard() const { return m_card; }

    void afterActive() override;
    void afterDeactive() override;

signals:
    void signalDbclick(quint64 uid);
    void sigRealShow();

public slots:
    void onRealShow();
    void slotCurrentRangeChanged();
    virtual void slotClickButton(QModelIndex index);
    void slotDoubleClicked(QModelIndex index);
    void sortIndicatorChanged(int logicalIndex, Qt::SortOrder order);
    // Does nothing in this class; a table with a button column overrides it.
    virtual void slotDeleteItem(QModelIndex index);
    void slotClickUserHead(qint64 id);
    void slotchangeUserInfo(quint64 uid);
    void itemClicked(QModelIndex index);

protected:
    void showEvent(QShowEvent *event) override;
    void requestVisibleWindow();
    void onModelReset();
    int sourceRow(const QModelIndex &index) const;

    // True while the next non-empty model reset should request data for the visible rows;
    // onModelReset then clears it.
    bool m_needWindow = true;
    MailListModel *m_model = nullptr;
    MailListProvider *m_provider = nullptr;
    QItemSelectionModel *m_selection = nullptr;
    CustomizedButtonDelegate *m_buttonDelegate = nullptr;
    MailHeadItemDelegate *m_headDelegate = nullptr;
    PlainTextItemDelegate *m_textDelegate = nullptr;
    DateTimeItemDelegate *m_dateDelegate = nullptr;
    CheckColumnDelegate *m_checkDelegate = nullptr;
    // Created on the first accepted head image click, so it can be null.
    QPointer<UserInfoWidget> m_card;
    QSortFilterProxyModel *m_proxy = nullptr;
    // Survives model resets, unlike the view's own selection, and is used to restore it.
    quint64 m_currentUid = kNoUid;
    BaseHeaderView *m_header = nullptr;
    // Indexed by logical column; sortIndicatorChanged uses it to turn a header section into a
    // role.
    QVector<TabColumnInfo> m_columns;
};

} // namespace Imx
