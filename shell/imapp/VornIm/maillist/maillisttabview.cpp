/*
 * Sets up the contact table and keeps its visible rows supplied with data. Rows go from
 * ImInnerDataMgr into the provider's copy, from there into the model, and reach the view through a
 * sort proxy. Showing, scrolling or a needed model reset makes requestVisibleWindow tell the
 * provider which rows are on screen, and the provider's answers come back as new model rows. The
 * remembered customer is kept as a uid, because row numbers change with sorting and republishing.
 * initView must run before the other methods, as it creates the objects they use.
 */
#include "maillist/maillisttabview.h"

#include "datamgr/iminnerdatamgr.h"
#include "lists/delegates/checkcolumndelegate.h"
#include "lists/delegates/customizedbuttondelegate.h"
#include "lists/delegates/datetimeitemdelegate.h"
#include "lists/delegates/mailheaditemdelegate.h"
#include "lists/delegates/plaintextitemdelegate.h"
#include "maillist/baseheaderview.h"
#include "maillist/maillistmodel.h"
#include "maillist/maillistprovider.h"
#include "records/itemroles.h"
#include "userinfopart/userinfowidget.h"
#include "vorncfg.h"

#include <QDebug>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSortFilterProxyModel>

#include <algorithm>

namespace Imx {

MailListTabView::MailListTabView(QWidget *parent, const QString &name)
    : ImBaseTabView(parent, name)
{
    setMouseTracking(true);
}

QVector<TabColumnInfo> MailListTabView::columnInfos() const
{
    return {tabColumn(HeadIconRole, QStringLiteral("客户"), 150, 0),
            tabColumn(AssetsRole, QStringLiteral("资金量"), 100, 1),
            tabColumn(RealAssetsRole, QStringLiteral("实际资金量"), 100, 1),
            tabColumn(SharesAgeRole, QStringLiteral("股龄"), 100, 0),
            tabColumn(AgeRole, QStringLiteral("年龄"), 100, 0),
            tabColumn(FirstChatTimeRole, QStringLiteral("首次沟通"), 100, 0),
            tabColumn(LastChatTimeRole, QStringLiteral("近期沟通"), 100, 0),
            tabColumn(OnlineRole, QStringLiteral("PC在线"), 100, 0),
            tabColumn(ProductNameRole, QStringLiteral("产品名称"), 100, 0),
            tabColumn(ProductIdRole, QStringLiteral("产品ID"), 100, 0),
            tabColumn(CustomerUidRole, QStringLiteral("账号UID"), 100, 0)};
}

// This has to run after construction: columnInfos is virtual, and a call from the base constructor
// would not reach a derived class's override.
void MailListTabView::initView()
{
    m_model = new MailListModel(this);
    m_provider = new MailListProvider(this);
    m_provider->setModel(m_model);
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_selection = new QItemSelectionModel(m_proxy, this);

    setSortingEnabled(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(60);
    verticalHeader()->setMinimumSectionSize(60);
    setShowGrid(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::NoFocus);

    m_header = new BaseHeaderView(Qt::Horizontal, this);
    setHorizontalHeader(m_header);

    m_columns = columnInfos();
    QMap<int, int> roleMap;
    for (int i = 0; i < m_columns.size(); ++i) {
        const TabColumnInfo &info = m_columns.at(i);
        QStyledItemDelegate *delegate = nullptr;
        // The button delegate is created only for a table that lists this role. Its click reaches
        // slotDeleteItem, which is virtual, so a derived table supplies the action.
        if (info.role == UnservedRole361) {
            if (!m_buttonDelegate) {
                m_buttonDelegate = new CustomizedButtonDelegate(QStringLiteral("删除"), this);
                connect(m_buttonDelegate, &CustomizedButtonDelegate::click, this, &MailListTabView::slotDeleteItem);
            }
            delegate = m_buttonDelegate;
        } else {
            delegate = delegateForRole(info.role);
            // The vertical centre flag is added to whatever the column asks for, so a left-aligned
            // column is still centred in its row height.
            if (auto *base = qobject_cast<BaseItemDelegate *>(delegate))
                base->setAlignment(Qt::Alignment(info.alignment) | Qt::AlignVCenter);
        }
        setItemDelegateForColumn(i, delegate);
        roleMap.insert(i, info.role);
    }
    m_model->setColumnRoleMap(roleMap);
    m_header->setColumnInfos(m_columns);
    // The order matters: setModel installs a selection model of its own, so m_selection must be
    // set after it, and the header has sections to size only once the model is attached.
    setModel(m_proxy);
    setSelectionModel(m_selection);
    for (int i = 0; i < m_columns.size(); ++i)
        setColumnWidth(i, int(m_columns.at(i).width));

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MailListTabView::slotCurrentRangeChanged);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &MailListTabView::slotCurrentRangeChanged);
    connect(this, &QAbstractItemView::doubleClicked, this, &MailListTabView::slotDoubleClicked);
    connect(m_header, &QHeaderView::sortIndicatorChanged, this, &MailListTabView::sortIndicatorChanged);
    // Qt runs slots in connection order. The proxy was connected to the model above, so it has
    // already been reset when onModelReset maps rows through it.
    connect(m_model, &QAbstractItemModel::modelReset, this, &MailListTabView::onModelReset);
    connect(this, &QAbstractItemView::clicked, this, &MailListTabView::itemClicked);
    connect(m_model, &MailListModel::stateChanged, m_header, &BaseHeaderView::onStateChanged);
    connect(m_header, &BaseHeaderView::stateChanged, m_model, &MailListModel::onStateChanged);
    // Queued, so the request runs after showEvent has returned to the event loop rather than in
    // the middle of showing.
    connect(this, &MailListTabView::sigRealShow, this, &MailListTabView::onRealShow, Qt::QueuedConnection);
}

QStyledItemDelegate *MailListTabView::delegateForRole(int role)
{
    // m_headDelegate stands for all four shared delegates: they are created together on the first
    // call, so testing one is enough.
    if (!m_headDelegate) {
        m_headDelegate = new MailHeadItemDelegate(this);
        m_textDelegate = new PlainTextItemDelegate(this);
        m_dateDelegate = new DateTimeItemDelegate(QString::fromLatin1(kDateFormat), this);
        m_checkDelegate = new CheckColumnDelegate(this);
        connect(m_headDelegate, &MailHeadItemDelegate::clickUserHead, this, &MailListTabView::slotClickUserHead);
    }
    // Columns that share m_textDelegate also share its alignment, and the last one set in initView
    // wins. The chat time roles and the default case return a new delegate on each call, owned by
    // the view, so those columns can differ.
    switch (role) {
    case CheckedRole:
        return m_checkDelegate;
    case HeadIconRole:
        return m_headDelegate;
    case AssetsRole:
    case RealAssetsRole:
    case SharesAgeRole:
    case AgeRole:
    case OnlineRole:
        return m_textDelegate;
    case FirstChatTimeRole:
    case LastChatTimeRole:
        return new DateTimeItemDelegate(QString::fromLatin1(kDateFormat), this);
    case DashRole:
        return m_dateDelegate;
    default:
        return new PlainTextItemDelegate(this);
    }
}

// Accepts an index of the proxy or of the model itself and gives the model row, or -1 for an
// invalid index.
int MailListTabView::sourceRow(const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    if (index.model() == m_proxy)
        return m_proxy->mapToSource(index).row();
    return index.row();
}

// With value 10 and page step 8 the call is reqRangeData(10, 9), and the provider covers rows 10
// to 19 because it includes both ends. These numbers index the provider's vector, so its order has
// to match the table.
void MailListTabView::requestVisibleWindow()
{
    // The scroll bar counts rows: first visible row and one row past the page.
    m_provider->reqRangeData(verticalScrollBar()->value(), verticalScrollBar()->pageStep() + 1);
}

void MailListTabView::onRealShow()
{
    requestVisibleWindow();
}

void MailListTabView::slotCurrentRangeChanged()
{
    requestVisibleWindow();
}

void MailListTabView::slotchangeUserInfo(quint64)
{
    requestVisibleWindow();
}

void MailListTabView::onModelReset()
{
    // An empty reset leaves m_needWindow set, so the first reset that brings rows still asks for
    // their data.
    if (m_model->rowCount() == 0)
        return;
    // Only one reset per activation asks for data. The provider's answers are published to the
    // model too, and asking after each of them would start the next round without end.
    if (m_needWindow) {
        requestVisibleWindow();
        m_needWindow = false;
        return;
    }
    if (m_currentUid == kNoUid)
        return;
    // A reset clears the selection, so it is restored from the uid. With value 10 and page step 8
    // this happens for rows 10 to 18 only; a customer outside the page is not selected again.
    const int row = m_model->rowOfUid(m_currentUid);
    const int first = verticalScrollBar()->value();
    if (row >= first && row <= first + verticalScrollBar()->pageStep())
        selectRow(m_proxy->mapFromSource(m_model->index(row, 0)).row());
}

void MailListTabView::afterActive()
{
    // Set before refreshModel, whose publishing is what leads to onModelReset.
    m_needWindow = true;
    m_provider->setMailListVec(ImInnerDataMgr::instance()->getMailListVec());
    m_provider->refreshModel();
}

void MailListTabView::afterDeactive()
{
    m_provider->clear();
    m_model->clear();
    if (m_card)
        m_card->hide();
    m_currentUid = kNoUid;
}

void MailListTabView::itemClicked(QModelIndex index)
{
    // An invalid index or an unreadable value converts to 0, which is ignored, so the remembered
    // customer stays.
    const quint64 uid = m_model->value(sourceRow(index), UidRole).toULongLong();
    if (uid != 0 && uid != m_currentUid)
        m_currentUid = uid;
}

void MailListTabView::slotDoubleClicked(QModelIndex index)
{
    const int row = sourceRow(index);
    if (row < 0 || row >= m_model->rowCount())
        return;
    bool ok = false;
    const quint64 uid = m_model->value(row, UidRole).toULongLong(&ok);
    if (ok)
        emit signalDbclick(uid);
}

void MailListTabView::slotClickButton(QModelIndex)
{
}

void MailListTabView::slotDeleteItem(QModelIndex)
{
}

void MailListTabView::slotClickUserHead(qint64 id)
{
    if (Vorncfg::getInstance()->getImType() != 4)
        return;
    if (!m_card) {
        // The card has no parent and is a window of its own. The destroyed connection below
        // deletes it with the table, and the QPointer notices if it goes earlier.
        m_card = new UserInfoWidget(nullptr);
        connect(m_card.data(), &UserInfoWidget::changeUserInfo, this, &MailListTabView::slotchangeUserInfo);
        connect(this, &QObject::destroyed, m_card.data(), &QObject::deleteLater);
    }
    m_card->setUserID(quint64(id));
    m_card->show();
}

void MailListTabView::setCurrentUser(quint64 uid)
{
    // An unknown uid changes nothing, neither the selection nor the remembered customer.
    const int row = m_model->rowOfUid(uid);
    if (row < 0)
        return;
    selectRow(m_proxy->mapFromSource(m_model->index(row, 0)).row());
    m_currentUid = uid;
    requestVisibleWindow();
}

void MailListTabView::sortIndicatorChanged(int logicalIndex, Qt::SortOrder order)
{
    qDebug() << "logicalIndex = " << logicalIndex;
    // The model's rows are sorted, not the provider's, because they carry the current tick marks.
    QVector<InnerCustomer> rows = m_model->mailListVec();
    const int role = logicalIndex >= 0 && logicalIndex < m_columns.size() ? m_columns.at(logicalIndex).role : -1;
    const bool asc = order == Qt::AscendingOrder;
    const auto sortBy = [&](auto key) {
        // Descending order swaps the operands instead of negating the result: for two equal keys a
        // negated test would be true both ways, which std::sort does not allow. Equal keys may
        // change places, as the sort is not stable.
        std::sort(rows.begin(), rows.end(), [&](const InnerCustomer &a, const InnerCustomer &b) {
            return asc ? key(a) < key(b) : key(b) < key(a);
        });
    };
    switch (role) {
    case AssetsRole:
        sortBy([](const InnerCustomer &c) { return c.customer.assets; });
        break;
    case RealAssetsRole:
        sortBy([](const InnerCustomer &c) { return c.customer.real_assets; });
        break;
    case SharesAgeRole:
        sortBy([](const InnerCustomer &c) { return c.customer.shares_age; });
        break;
    case AgeRole:
        sortBy([](const InnerCustomer &c) { return c.customer.age; });
        break;
    case FirstChatTimeRole:
        sortBy([](const InnerCustomer &c) { return c.firstChatTime; });
        break;
    case LastChatTimeRole:
        sortBy([](const InnerCustomer &c) { return c.lastChatTime; });
        break;
    // Other columns, and an index outside m_columns, keep the order; the rows are still published
    // again.
    default:
        break;
    }
    // Both get the same order, since the visible window is given as row numbers into the
    // provider's copy. The provider comes first, so a window request caused by the model's reset
    // reads the new order.
    m_provider->setMailListVec(rows);
    m_model->setMailListVec(rows);
}

void MailListTabView::showEvent(QShowEvent *event)
{
    ImBaseTabView::showEvent(event);
    emit sigRealShow();
}

} // namespace Imx
