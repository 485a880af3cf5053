/*
 * Builds the panel's two pages and feeds them from the message history. Pages of history are
 * loaded through doFind, which looks at the current stack page: text results go straight into the
 * model, while pictures first pass through downloadImages and are added when its reply comes.
 * Scrolling to the bottom asks for the next page, and fillPageLater continues a text page that
 * came back short. Both pages share m_more; while it is false, a page that arrives is ignored. Run
 * numbers and request ids keep late timers and replies from touching a newer search or download.
 */
#include "historynavigative/historyfacepanel.h"

#include "historynavigative/faceinputwnd.h"
#include "historynavigative/headlabel.h"
#include "historynavigative/historychatrecordmodel.h"
#include "historynavigative/historychatrecordview.h"
#include "datamgr/iminnerdatamgr.h"
#include "helpers/imhelpers.h"
#include "immsgmanager/immsghistory.h"
#include "immsgmanager/immsgmanager.h"
#include "vorncfg.h"
#include "vornimagesmgr.h"

#include <QDateTime>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace {
constexpr qint64 kFromNewest = std::numeric_limits<qint64>::max();
constexpr int kTextType = 11;
constexpr int kImageType = 13;
constexpr int kAdviserSide = 4;
constexpr int kPanelWidth = 267;
constexpr unsigned int kAnyHeadKind = 0xFFFFFFFFu;
}

HistoryFacePanel::HistoryFacePanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("HistoryFacePanel"));
    resize(400, 709);
    setWindowTitle(QStringLiteral("HistoryFacePanel"));

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    grid->addLayout(column, 0, 0);

    auto *titleFrame = new QFrame(this);
    titleFrame->setObjectName(QStringLiteral("fr_title"));
    titleFrame->setMaximumSize(16777215, 38);
    auto *titleRow = new QHBoxLayout(titleFrame);
    titleRow->setObjectName(QStringLiteral("horizontalLayout"));
    titleRow->setSpacing(6);
    titleRow->setContentsMargins(11, 11, 11, 11);
    m_title = new QLabel(QStringLiteral("  聊天记录"), titleFrame);
    m_title->setObjectName(QStringLiteral("lb_title"));
    titleRow->addWidget(m_title, 1);
    m_close = new QPushButton(titleFrame);
    m_close->setObjectName(QStringLiteral("btn_cls"));
    m_close->setFixedSize(12, 12);
    m_close->setToolTip(QStringLiteral("关闭"));
    titleRow->addWidget(m_close);
    column->addWidget(titleFrame);

    auto *pages = new QVBoxLayout;
    pages->setObjectName(QStringLiteral("vlayout"));
    pages->setSpacing(0);
    column->addLayout(pages, 1);

    // The icon belongs to this panel's own window only; the application's
    // icon is the host's business.
    setWindowIcon(QIcon(QStringLiteral(":/clientImQss/img/history/logo_new.ico")));
    setWindowFlags(Qt::FramelessWindowHint);
    setFixedWidth(kPanelWidth);

    m_stack = new QStackedWidget(this);
    pages->addWidget(m_stack);
    connect(m_close, &QPushButton::clicked, this, &HistoryFacePanel::clickedClose);

    auto *textPage = new QFrame;
    auto *textColumn = new QVBoxLayout(textPage);
    textColumn->setContentsMargins(0, 0, 0, 0);
    m_textView = new HistoryChatRecordView(0, [this](qint64 id, uint time) {
        qDebug() << "--text view--" << "msgid:" << id << "timestamp:" << time;
        emit signalItemClicked(id, time);
    });
    m_search = new FaceInputWnd([this](const QString &text) { onSearch(text); });
    textColumn->addWidget(m_search);
    textColumn->addWidget(m_textView);
    m_imageView = new HistoryChatRecordView(1, [this](qint64 id, uint time) {
        qDebug() << "--image view--" << "msgid:" << id << "timestamp:" << time;
        emit signalItemClicked(id, time);
    });

    connect(m_textView, &HistoryChatRecordView::signalScrollMaxValueTriggle, this, &HistoryFacePanel::onNextTextPage);
    connect(m_imageView, &HistoryChatRecordView::signalScrollMaxValueTriggle, this,
            &HistoryFacePanel::onNextImagePage);
    m_stack->insertWidget(0, textPage);
    m_stack->insertWidget(1, m_imageView);
    // setCurrentView sets the stack's index itself, but QStackedWidget emits nothing when the
    // index does not change, so the two do not call each other endlessly.
    connect(m_stack, &QStackedWidget::currentChanged, this, &HistoryFacePanel::setCurrentView);
    connect(IMMsgHistory::instance(), &IMMsgHistory::messagesStored, this, &HistoryFacePanel::onMessagesStored);
    // The peer's head is read on a worker: it is shown when it comes.
    connect(VornImagesMgr::instance(), &VornImagesMgr::pixmapReady, this, [this](const QString &path) {
        if (path != m_headPath)
            return;
        HeadLabel *head = m_search->headLabel();
        head->setHeadImage(VornImagesMgr::instance()->getPixmap(path));
        head->update();
    });

    setCurrentView(0);
}

HistoryFacePanel::~HistoryFacePanel()
{
    // Stops the latest request; a reply already on its way is caught by m_alive, which dies with
    // the panel.
    if (m_downloadId != kNoDownload)
        Imx::ImInnerDataMgr::instance()->cancle(m_downloadId);
}

QString HistoryFacePanel::displayName(quint64 uid) const
{
    Imx::ImInnerDataMgr *cache = Imx::ImInnerDataMgr::instance();
    const UserBaseInfo user = uid == IMMsgManager::instance()->getUserId()
                                  ? cache->getSelfInfo().userinfo
                                  : cache->getMailListMap().value(uid).customer.userinfo;
    // On the adviser side user.name is preferred, on the other side the nickname. An empty name
    // falls back to the nickname, so the result is empty only when that is empty too.
    QString name = QString::fromStdString(Vorncfg::getInstance()->getImType() == kAdviserSide ? user.name
                                                                                               : user.nickname);
    if (name.isEmpty())
        name = QString::fromStdString(user.nickname);
    return name;
}

void HistoryFacePanel::setUserID(quint64 uid)
{
    m_uid = uid;
    // Stored before the pixmap is asked for, so the pixmapReady handler can match a head that is
    // read later.
    m_headPath = Imx::ImInnerDataMgr::instance()->getUserHeadIcon(static_cast<qint64>(uid), kAnyHeadKind);
    HeadLabel *head = m_search->headLabel();
    head->setHeadImage(VornImagesMgr::instance()->getPixmap(m_headPath));
    head->setName(displayName(uid));
    head->update();
}

void HistoryFacePanel::setCurrentView(int page)
{
    if (page == 1)
        m_title->setText(QStringLiteral("图片"));
    else if (page == 0)
        m_title->setText(QStringLiteral("聊天记录"));
    qDebug() << Q_FUNC_INFO << m_title->text();
    m_stack->setCurrentIndex(page);
}

void HistoryFacePanel::refresh()
{
    m_search->lineEdit()->clear();
    if (m_stack->currentIndex() == 1) {
        m_imageView->clearHistory();
        // An earlier search or gallery run may have left this false, and doFind would then drop
        // the first page.
        m_more = true;
        doFind(QString(), false, kFromNewest);
    }
}

void HistoryFacePanel::onSearch(const QString &text)
{
    // An empty box is no search, so the not-found line stays off; for other text fillPageLater
    // corrects the flag once a window has been read.
    m_textView->setSearching(!text.isEmpty());
    if (text != m_textView->keyword())
        m_textView->setKeyword(text);
    m_textView->viewport()->update();
    doFind(text, false, kFromNewest);
}

// The current page decides what is loaded: keyword and append matter only on the text page, while
// the gallery asks for pictures before beforeId and adds them to its days. For text, append false
// starts a new result list and append true continues the one shown.
void HistoryFacePanel::doFind(const QString &keyword, bool append, qint64 beforeId)
{
    const int index = m_stack->currentIndex();
    if (index == 0) {
        if (keyword != m_keyword) {
            m_keyword = keyword;
            m_more = true;
        }
        if (!append) {
            // A continuation queued by the previous search compares this number and gives up when
            // it has changed.
            ++m_searchRun;
            m_pageFound = 0;
            m_filling = false;
        }
        if (keyword.isEmpty()) {
            m_keyword.clear();
            m_textView->clearHistory();
            m_more = true;
            return;
        }
        // Asks only for the rows the page still lacks: with 15 of 40 found, the limit is 25.
        IMMsgHistory::instance()->findMessageByIndex(
            [this, append](const RspCacheMessage &page) {
                if (!m_more)
                    return;
                m_more = page.pageFull;
                m_nextStart = page.nextStartId;
                const quint64 own = IMMsgManager::instance()->getUserId();
                QVector<RecordTextData> records;
                for (const MessageDef::Message &message : page.messages) {
                    // Other message types are passed over and not counted, so a window can yield
                    // fewer rows than it has messages.
                    if (message.dataType != kTextType)
                        continue;
                    RecordTextData record;
                    record.name = displayName(static_cast<quint64>(message.fromId) == own
                                                  ? own
                                                  : static_cast<quint64>(message.fromId));
                    record.headImg = message.headImg;
                    record.content = message.content.text;
                    record.msgtime = message.msgtime;
                    record.svrmsgid = message.svrmsgid;
                    records.append(record);
                }
                if (append) {
                    m_textView->appendRecords(QVariant::fromValue(records));
                } else {
                    m_textView->recordModel()->setRecords(QVariant::fromValue(records));
                    m_textView->viewport()->update();
                }
                m_pageFound += records.size();
                fillPageLater();
            },
            static_cast<qint64>(m_uid), keyword, beforeId, kTextPageSize - m_pageFound);
    } else if (index == 1) {
        IMMsgHistory::instance()->findMessageByIndex(
            [this](const RspCacheMessage &page) {
                if (!m_more)
                    return;
                m_more = page.pageFull;
                // In page order (newest first), so that a day keeps that order.
                auto table = std::make_shared<QVector<RecordImgData>>();
                // Maps a message id to its place in table. Both are shared pointers, so they live
                // on for a download reply that runs after this callback has returned.
                auto position = std::make_shared<QHash<qint64, int>>();
                QVector<Imx::FileReqItem> items;
                qDebug() << "---------- request list: ----------";
                for (int i = 0; i < page.messages.size(); ++i) {
                    const MessageDef::Message &message = page.messages.at(i);
                    const MessageDef::ImageContent &image = message.content.image;
                    // A repeated id would give a second row. Skipping it lets page and table
                    // positions drift apart: ids 90, 90, 80 put 80 at table place 1 while its
                    // item.index is 2, so replies are matched by id.
                    if (position->contains(message.svrmsgid))
                        continue;
                    position->insert(message.svrmsgid, table->size());
                    table->append({message.msgtime, image.localUrl, image.remoteUrl, message.svrmsgid});
                    Imx::FileReqItem item;
                    item.svrmsgid = message.svrmsgid;
                    item.remotePath = image.remoteUrl;
                    item.reqType = getFileReqType(kImageType, false);
                    item.index = i;
                    item.isSmall = true;
                    items.append(item);
                    qDebug() << QStringLiteral("<%1> time :").arg(i)
                             << QDateTime::fromSecsSinceEpoch(message.msgtime)
                                    .toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"))
                             << "msgid:" << message.svrmsgid << "local:" << image.localUrl
                             << "remote:" << image.remoteUrl;
                }
                qDebug() << "request cnt:" << items.size();
                const qint64 lastId = page.messages.isEmpty() ? kFromNewest : page.messages.last().svrmsgid;
                downloadImages(items, [this, table, position, lastId](const QVector<Imx::FileReqItem> &answer) {
                    for (const Imx::FileReqItem &item : answer) {
                        auto found = position->constFind(item.svrmsgid);
                        // A picture without a downloaded file keeps the local path from its
                        // message and is still listed.
                        if (found == position->constEnd() || item.localPath.isEmpty())
                            continue;
                        qDebug() << "resource local:" << item.localPath;
                        (*table)[*found].localPath = item.localPath;
                    }
                    // Moved only when the reply is here. Scrolling again before that asks for the
                    // same page, whose new download replaces the running one.
                    m_imageView->setLastLoadedId(lastId);
                    m_imageView->recordModel()->appendImages(table->toList());
                    m_imageView->viewport()->update();
                    qDebug() << "resource cnt:" << table->size();
                });
            },
            static_cast<qint64>(m_uid), kImageType, beforeId, kImagePageSize);
    }
}

// Keeps a single download running for the panel. done is called only for the latest request, and
// not at all when there is no helper.
void HistoryFacePanel::downloadImages(const QVector<Imx::FileReqItem> &items,
                                      std::function<void(const QVector<Imx::FileReqItem> &)> done)
{
    Imx::ImInnerDataMgr *cache = Imx::ImInnerDataMgr::instance();
    ResourceHelper *helper = cache->getResourceHelper();
    if (!helper)
        return;
    if (m_downloadId != kNoDownload)
        cache->cancle(m_downloadId);
    std::weak_ptr<bool> alive = m_alive;
    // The id is stored when the call returns, so a reply has to come later than that to be
    // recognised.
    m_downloadId = helper->downloadFileFromResSrv(
        items, [this, alive, done](unsigned int id, const QVector<Imx::FileReqItem> &answer) {
            // The weak pointer is tested first, since m_downloadId may be read only while the
            // panel lives. After request 6 has replaced request 5, a late answer to 5 is dropped
            // here.
            if (alive.expired() || id != m_downloadId)
                return;
            done(answer);
        });
}

// A word the history's index cannot serve (one or two characters, or while
// the index is still being made) is looked for in a bounded window of
// messages per page. A page that ends short with more to look through goes
// on by itself, one window per turn of the event loop: a key costs one
// window, and the list still fills to the page that the whole search gives.
void HistoryFacePanel::fillPageLater()
{
    // With 12 of 40 rows found and history left, the page goes on; at 40, or when the history is
    // used up, it stops.
    m_filling = m_more && m_pageFound < kTextPageSize;
    // Nothing found yet is not "not found" while windows are left.
    m_textView->setSearching(!m_filling);
    if (!m_filling)
        return;
    const quint64 run = m_searchRun;
    // With this as context the call is dropped when the panel is deleted first. If the user types
    // on, run 3 has become 4 by then and the old keyword's window is not read.
    QTimer::singleShot(0, this, [this, run] {
        if (run == m_searchRun)
            doFind(m_keyword, true, m_nextStart);
    });
}

void HistoryFacePanel::onNextTextPage()
{
    // The page is still being filled and will ask for more itself; a second chain would read the
    // same window twice.
    if (m_filling)
        return;
    // A new page starts its count at zero, so doFind asks for a full 40 again.
    m_pageFound = 0;
    const QVector<RecordTextData> &shown = m_textView->recordModel()->textRecords();
    doFind(m_keyword, true, shown.isEmpty() ? kFromNewest : m_nextStart);
}

void HistoryFacePanel::onNextImagePage()
{
    // The gallery ignores the keyword. Until a page has come, lastLoadedId is still the highest
    // qint64, which means from the newest.
    doFind(m_keyword, true, m_imageView->lastLoadedId());
}

// A picture sent or received while the gallery is open joins it at once,
// from the local copy the conversation has (no page is asked for again).
void HistoryFacePanel::onMessagesStored(const QList<MessageDef::Message> &messages)
{
    // Nothing is put aside for a hidden panel or the text page; the gallery can get such pictures
    // when doFind reads the history.
    if (isHidden() || m_stack->currentIndex() != 1)
        return;
    QList<RecordImgData> pictures;
    for (const MessageDef::Message &message : messages) {
        if (message.dataType != kImageType
            || (static_cast<quint64>(message.fromId) != m_uid && static_cast<quint64>(message.toId) != m_uid))
            continue;
        const MessageDef::ImageContent &image = message.content.image;
        pictures.append({message.msgtime, image.localUrl, image.remoteUrl, message.svrmsgid});
    }
    if (pictures.isEmpty())
        return;
    m_imageView->recordModel()->appendImages(pictures);
    m_imageView->viewport()->update();
}

void HistoryFacePanel::clickedClose()
{
    emit signalClickPanel();
    close();
}

void HistoryFacePanel::paintEvent(QPaintEvent *)
{
    // A plain QWidget subclass does not draw its style sheet background by itself; this primitive
    // does it.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
