#include "vorninfocenter.h"

#include "vornnoticebox.h"

#include "datacontroller/datacontroller.h"
#include "datacontroller/pushrecords.h"
#include "log/vornlog.h"
#include "outsidecalllog.h"
#include "redpointtoolbutton.h"
#include "vornauthenopt.h"
#include "vornflexiblewebdlg.h"
#include "vorninfodialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {
struct InfoCenterState
{
    bool running = false;
    qint64 lastId = 0;
    BehaviorParam lastBehavior;
    InfoRet answer;
    // Deleted by unInit, which drops callbacks still waiting.
    QObject *pending = nullptr;
    bool listening = false;
    uint32_t cmsListenerId = 0;
    QPointer<VornNoticeBox> noticeBox;
    int unreadInfo = 0;
    VornInfoCenter::PageOpener pageOpener;
};

InfoCenterState &state()
{
    static InfoCenterState s;
    return s;
}

const QString kLogCategory = QStringLiteral("DataLayerLOG");
const QString kInfoLevel = QStringLiteral("INFO");
const char kInfoButtonName[] = "hszx";
const char kMarkWatched[] = "vornInfoMarkWatched";
// From the screen's edges, room for the window manager's frame.
constexpr int kNoticeMargin = 40;
// Enough of a message to find it in the log again.
constexpr int kLoggedChars = 200;

// The 资讯 page buttons of the program's windows carry the unread count; a
// click on one means the user went to look.
void markInfoButtons()
{
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        auto *button = qobject_cast<RedPointToolButton *>(widget);
        if (!button || button->objectName() != QLatin1String(kInfoButtonName))
            continue;
        if (!button->property(kMarkWatched).toBool()) {
            button->setProperty(kMarkWatched, true);
            QObject::connect(button, &QAbstractButton::clicked, button, [] { VornInfoCenter::markInfoSeen(); });
        }
        button->upateRetPoint(state().unreadInfo);
    }
}

void onCmsInfo(const VornData::CmsInfoMessage &msg)
{
    VornLog::Instance().LogInfo(kLogCategory, kInfoLevel, "information-centre message, type %d: %s", int(msg.infoType),
                                VornLog::peerText(msg.infoMsg.left(kLoggedChars)).toUtf8().constData());
    ++state().unreadInfo;
    markInfoButtons();
}

void openNoticePage(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // Only a web page may open; the address came from outside.
    if (!VornFlexibleWebDlg::isWebPage(url)) {
        VornLog::Instance().LogInfo(kLogCategory, kInfoLevel, "notice page not opened: not a web address");
        return;
    }
    const QString shown = VornFlexibleWebDlg::shownAddress(url.toString());
    VornLog::Instance().LogInfo(kLogCategory, kInfoLevel, "notice opens its page %s",
                                VornLog::peerText(shown).toUtf8().constData());
    if (state().pageOpener)
        state().pageOpener(url.toString(), VornInfoCenter::kNoticePageType);
    else
        VornInfoWebDlg::instance()->setInfo(QString(), url.toString(), VornInfoCenter::kNoticePageType);
}

// A notice that names what it is about is the same notice whenever it
// comes again; one that does not is known by its texts and address.
QString noticeId(const VornData::PushMessage &msg)
{
    if (msg.targetId.trimmed().isEmpty())
        return QString();
    return msg.targetType.trimmed() + QLatin1Char('/') + msg.targetId.trimmed();
}

void onPushNotice(const VornData::PushMessage &msg)
{
    VornLog::Instance().LogInfo(kLogCategory, kInfoLevel, "notice: %s",
                                VornLog::peerText(msg.title.left(kLoggedChars)).toUtf8().constData());
    if (!state().noticeBox) {
        state().noticeBox = new VornNoticeBox;
        QObject::connect(state().noticeBox, &VornNoticeBox::pageRequested, state().noticeBox, &openNoticePage);
        // Out of the way of the main window's title and side bars.
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            const QSize size = state().noticeBox->frameSize();
            state().noticeBox->move(area.right() - size.width() - kNoticeMargin,
                                    area.bottom() - size.height() - kNoticeMargin);
        }
    }
    VornNoticeBox *box = state().noticeBox;
    // The server sends its notices again at every log-in and reconnect.
    if (!box->addNotice(msg.title, msg.alert, msg.url, noticeId(msg))) {
        VornLog::Instance().LogInfo(kLogCategory, kInfoLevel, "notice already listed");
        return;
    }
    // As the box lists it, cut as it shows it.
    qDebug().noquote() << "VornInfoCenter: notice shown:" << VornLog::peerText(box->titleAt(0)) << "/"
                       << VornLog::peerText(box->alertAt(0));
    // Raised in the same turn as it is shown, not once its rows are made a
    // moment later: a box waiting for an answer takes the front back when
    // another window shows, and a later raise would cover it again.
    box->show();
    box->raise();
    if (!msg.url.trimmed().isEmpty())
        openNoticePage(msg.url);
}
} // namespace

void VornInfoCenter::init()
{
    OutsideCallLog::append(QStringLiteral("VornInfoCenter::init"));
    state().running = true;
    if (!state().pending) {
        state().pending = new QObject;
        // The connection goes with `pending`, at unInit.
        QObject::connect(VornAuthenOpt::instance(), &VornAuthenOpt::userLeaving, state().pending,
                         &VornInfoCenter::dropSessionData);
    }
    // Registering is local to the data layer and outlives every reconnect
    // and log-in; once is enough.
    if (!state().listening) {
        state().listening = true;
        DataController *dc = DataController::instance();
        dc->subPushMessage(onPushNotice);
        state().cmsListenerId = dc->subCmsPushMessage(onCmsInfo);
    }
}

void VornInfoCenter::unInit()
{
    OutsideCallLog::append(QStringLiteral("VornInfoCenter::unInit"));
    state().running = false;
    delete state().pending;
    state().pending = nullptr;
    if (state().listening) {
        state().listening = false;
        DataController *dc = DataController::instance();
        dc->subPushMessage(nullptr);
        dc->unsubCmsPushMessage(state().cmsListenerId);
        state().cmsListenerId = 0;
    }
    delete state().noticeBox.data();
    state().unreadInfo = 0;
}

qint64 VornInfoCenter::postLoginBehavior(BehaviorCallBack callBack, const BehaviorParam &param)
{
    OutsideCallLog::append(QStringLiteral("VornInfoCenter::postLoginBehavior"));
    state().lastBehavior = param;
    const qint64 id = ++state().lastId;
    if (state().pending && callBack) {
        const InfoRet answer = state().answer;
        QTimer::singleShot(0, state().pending, [callBack, answer] { callBack(answer); });
    }
    return id;
}

void VornInfoCenter::statisticsClientEvent(const QString &eventId, const QString &value)
{
    OutsideCallLog::append(QStringLiteral("VornInfoCenter::statisticsClientEvent(%1,%2)").arg(eventId, value));
}

BehaviorParam VornInfoCenter::lastBehavior()
{
    return state().lastBehavior;
}

void VornInfoCenter::setBehaviorAnswer(const InfoRet &answer)
{
    state().answer = answer;
}

VornNoticeBox *VornInfoCenter::noticeBox()
{
    return state().noticeBox;
}

int VornInfoCenter::unreadInfoCount()
{
    return state().unreadInfo;
}

bool VornInfoCenter::showNoticeBox()
{
    VornNoticeBox *box = state().noticeBox;
    if (!box || box->count() == 0)
        return false;
    box->showNormal();
    box->raise();
    box->activateWindow();
    return true;
}

void VornInfoCenter::markInfoSeen()
{
    state().unreadInfo = 0;
    markInfoButtons();
}

void VornInfoCenter::dropSessionData()
{
    if (state().noticeBox) {
        qDebug() << "VornInfoCenter: the notices of the session that ended are dropped";
        delete state().noticeBox.data();
    }
    markInfoSeen();
}

void VornInfoCenter::setPageOpener(PageOpener opener)
{
    state().pageOpener = std::move(opener);
}
