#include "server/vornwebenginecore.h"

#include "cserver.h"
#include "server/nativeeventfilter.h"
#include "server/webengineeventobserver.h"
#include "webmessageparse.h"
#include "winprocess/winmessagehook.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimerEvent>

#include <chrono>

#include <stdlib.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kTickMs = 50;
// More than this many starts by the tick within kRestartWindowSeconds wait
// out the rest of that window.
constexpr int kRestartBurst = 5;
constexpr qint64 kRestartWindowSeconds = 5;
// A view whose window never comes must not make us hold its messages without
// end.
constexpr int kMaxOutboxMessages = 1000;
constexpr qint64 kMaxOutboxBytes = 8 * 1024 * 1024;
// Our child gets this long to end on its own once its link is closed.
constexpr int kChildExitWaitMs = 1000;
constexpr int kKillWaitMs = 3000;

const QString kResponse = QStringLiteral("response");
const QString kWebCmd = QStringLiteral("web_cmd");
const QString kWidgetId = QStringLiteral("widget_id");

VornWebEngineCore *g_instance = nullptr;

void deleteInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

qint64 wallSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// The open lock file of a link folder, locked by us, or -1: the lock is
// free exactly when its owner has gone. We only ever make a regular file;
// anything else under that name (a FIFO would block a plain open for good)
// is not our lock.
int lockLinkFolder(const QByteArray &folder, bool create)
{
    const QByteArray path = folder + '/' + VornWebEngineCore::kLinkLockName;
    const int fd = ::open(path.constData(),
                          O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0), 0600);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

VornWebEngineCore *VornWebEngineCore::getInstance()
{
    if (!g_instance) {
        g_instance = new VornWebEngineCore;
        qAddPostRoutine(deleteInstance);
    }
    return g_instance;
}

VornWebEngineCore::VornWebEngineCore(QObject *parent)
    : QObject(parent)
    , m_server(new CServer(this))
    , m_process(new QProcess(this))
    , m_clock([]() -> qint64 {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    })
{
    connect(m_server, &CServer::signalReadyReadHandler, this, &VornWebEngineCore::slotReadyReadHandler);
    connect(m_server, &CServer::signalNewConnectionHandler, this,
            &VornWebEngineCore::slotNewConnectionHandler);
    connect(m_server, &CServer::signalDisconnectClient, this, &VornWebEngineCore::slotDisconnectClient);
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(m_process, &QProcess::started, this, &VornWebEngineCore::slotWebAppStarted);
    connect(m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &VornWebEngineCore::slotWebAppFinished);
    connect(m_process, &QProcess::errorOccurred, this, &VornWebEngineCore::onProcessError);
}

VornWebEngineCore::~VornWebEngineCore()
{
    exitWebexe(StopReason::ProgramEnds);
    removeLinkFolder();
}

void VornWebEngineCore::startUpWebexe(const QString &serverName, const QString &exe)
{
    if (m_exiting)
        return;
    killProcess(exe);
    qDebug() << "VornWebEngineCore::startUpWebexe";
    if (!m_eventFilter) {
        m_eventFilter = new NativeEventFilter(this);
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installNativeEventFilter(m_eventFilter);
    }
    m_serverName = serverName;
    m_program = exe;
    if (!serverName.isEmpty() && !exe.isEmpty()) {
        removeStaleLinkFolders(QDir::tempPath(), serverName);
        m_resolvedProgram = resolveProgram(exe);
        if (makeLinkFolder(serverName))
            startProcess();
    }
    if (!m_tick)
        m_tick = startTimer(kTickMs, Qt::CoarseTimer);
    if (!m_wheelHook)
        m_wheelHook = new WinMessageHook;
}

void VornWebEngineCore::exitWebexe(StopReason reason)
{
    if (m_exiting)
        return;
    const bool tellViews = reason == StopReason::ProgramEnds;
    if (tellViews)
        qDebug() << "VornWebEngineCore::exitWebexe";
    else
        qDebug() << "VornWebEngineCore::exitWebexe" << "without a display";
    // The views let go of the web program's windows while these still exist:
    // one unmapped after its program has gone is an X error, and one left
    // inside a window of ours would be destroyed with that window.
    if (tellViews)
        emit webProgramEnding();
    if (m_eventFilter) {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(m_eventFilter);
        delete m_eventFilter;
        m_eventFilter = nullptr;
    }
    m_restartArmed = false;
    m_linkUp = false;
    m_exiting = true;
    m_state = State::Stopped;
    if (m_tick) {
        killTimer(m_tick);
        m_tick = 0;
    }
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    if (m_process) {
        // Closing the link asks the web program to end; it gets a moment to
        // do so before it is killed, so that no child outlives this call.
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(kChildExitWaitMs)) {
            m_process->kill();
            m_process->waitForFinished(kKillWaitMs);
        }
        m_process->deleteLater();
        m_process = nullptr;
    }
    delete m_wheelHook;
    m_wheelHook = nullptr;
    removeLinkFolder();
}

int VornWebEngineCore::registWebShell(WebEngineEventObserver *observer)
{
    if (m_exiting || !observer)
        return -1;
    const int id = m_nextWidgetId++;
    qDebug() << "VornWebEngineCore::registWebShell" << "ID： " << id;
    observer->setCmdPath(getCmdPath());
    m_pendingViews.insert(id, observer);
    return id;
}

void VornWebEngineCore::unRegistWebShell(int id)
{
    qDebug() << "VornWebEngineCore::unRegistWebShell" << "ID： " << id;
    if (m_exiting)
        return;
    unRegist(id);
    m_outboxes.remove(id);
    m_outboxBytes.remove(id);
    m_overflowWarned.remove(id);
    m_pendingViews.remove(id);
    m_announcedViews.remove(id);
    m_connectedViews.remove(id);
}

void VornWebEngineCore::send(int id, const QString &text)
{
    qDebug() << "VornWebEngineCore::send" << "ID： " << id;
    if (m_exiting || !m_server)
        return;
    QStringList &outbox = m_outboxes[id];
    qint64 &bytes = m_outboxBytes[id];
    const qint64 size = static_cast<qint64>(text.size()) * 2;
    if (outbox.size() >= kMaxOutboxMessages || bytes + size > kMaxOutboxBytes) {
        // One warning per full outbox, not one per dropped message.
        if (!m_overflowWarned.contains(id)) {
            m_overflowWarned.insert(id);
            qWarning() << "VornWebEngineCore::send" << "outbox full, messages dropped; ID： " << id;
        }
        return;
    }
    outbox.append(text);
    bytes += size;
}

void VornWebEngineCore::switchToken(const QString &token)
{
    if (m_exiting)
        return;
    for (WebEngineEventObserver *observer : qAsConst(m_connectedViews))
        observer->switchToken(token);
}

void VornWebEngineCore::apmResumeSuspend()
{
    if (m_exiting || !m_linkUp || !m_server || !m_process)
        return;
    qDebug() << "VornWebEngineCore::apmResumeSuspend";
    killProcess(m_program);
}

void VornWebEngineCore::webViewClick(QWidget *webShell, int type, int key)
{
    emit signalWebViewClick(webShell, type, key);
}

void VornWebEngineCore::slotWebAppStarted()
{
    qDebug() << "VornWebEngineCore::slotWebAppStarted";
    m_restartArmed = false;
    m_linkUp = false;
    // The link has been listening since startProcess.
    m_state = State::Listening;
}

void VornWebEngineCore::slotWebAppFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    qDebug() << "VornWebEngineCore::slotWebAppFinished" << exitCode << exitStatus;
    m_restartArmed = false;
    m_linkUp = false;
    m_linkId = kNoLink;
    if (m_exiting || !m_process)
        return;
    // After exitWebexe (whatever its reason) nothing comes here: that call
    // disconnects the process first. Any other end, exit code 0 included
    // and the kill that a resume from suspend makes, brings the program
    // back at the next tick, unless too many starts came too fast.
    if (exitStatus == QProcess::CrashExit || exitCode != 0)
        qDebug() << "VornWebEngineCore::slotWebAppFinished" << " restartProcess time: " << wallSeconds();
    else
        qDebug() << "VornWebEngineCore::slotWebAppFinished" << " exitProcess time" << wallSeconds();
    prepareResume();
    m_restartArmed = true;
    m_state = State::Finished;
}

void VornWebEngineCore::onProcessError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart || m_exiting)
        return;
    qDebug() << "VornWebEngineCore::onProcessError" << "web program failed to start";
    m_restartArmed = true;
    m_state = State::Finished;
}

void VornWebEngineCore::slotNewConnectionHandler(qint64 id)
{
    qDebug() << "VornWebEngineCore::slotNewConnectionHandler" << " id: " << id;
    if (m_exiting || !m_server)
        return;
    // The token travels on this link, so only the child we started may hold it.
    const qint64 peer = m_server->peerPid(id);
    if (!m_process || m_process->state() != QProcess::Running || peer <= 0
        || peer != m_process->processId() || m_linkId != kNoLink) {
        qDebug() << "VornWebEngineCore::slotNewConnectionHandler" << "connection refused; id:" << id
                 << "pid:" << peer;
        m_server->closeConnection(id);
        return;
    }
    m_linkId = id;
    m_linkUp = true;
    m_state = State::Linked;
}

void VornWebEngineCore::slotDisconnectClient(qint64 id)
{
    qDebug() << "VornWebEngineCore::slotDisconnectClient" << " id: " << id << "time: " << wallSeconds();
    if (m_exiting || id != m_linkId)
        return;
    m_state = State::LinkLost;
    const auto views = m_connectedViews;
    for (WebEngineEventObserver *observer : views)
        observer->onWebviewDisconnect();
}

void VornWebEngineCore::slotReadyReadHandler(qint64 id, const QString &data)
{
    qDebug() << "VornWebEngineCore::slotReadyReadHandler" << " id: " << id;
    if (m_exiting || id != m_linkId)
        return;
    const WebMessageParse message(data);
    QString response;
    message.getString(kResponse, response);
    if (response == QLatin1String("response_core")) {
        QString command;
        message.getString(kWebCmd, command);
        if (command != QLatin1String("new_webview_response"))
            return;
        int hwnd = 0;
        int widgetId = 0;
        if (!message.getInt(QStringLiteral("hwnd"), hwnd) || !message.getInt(kWidgetId, widgetId))
            return;
        WebEngineEventObserver *observer = m_announcedViews.value(widgetId, nullptr);
        if (!observer) {
            qDebug() << "error: can't find id";
            return;
        }
        observer->onWebviewConnect(hwnd);
        // The view may have unregistered itself from inside the call.
        if (m_announcedViews.value(widgetId, nullptr) == observer) {
            m_announcedViews.remove(widgetId);
            m_connectedViews.insert(widgetId, observer);
        }
    } else if (response == QLatin1String("response_widget")) {
        int widgetId = 0;
        if (!message.getInt(kWidgetId, widgetId))
            return;
        if (WebEngineEventObserver *observer = m_connectedViews.value(widgetId, nullptr))
            observer->onResponse(data);
    }
}

void VornWebEngineCore::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_tick || m_exiting || !m_server || !m_process)
        return;
    if (m_restartArmed && m_process->state() != QProcess::Starting && !m_program.isEmpty()
        && !m_serverName.isEmpty()) {
        const qint64 now = m_clock() / 1000;
        bool held = false;
        if (m_restartCount > kRestartBurst) {
            if (now - m_lastRestart < kRestartWindowSeconds)
                held = true;
            else {
                m_restartCount = 0;
                m_lastRestart = now;
            }
        }
        if (held)
            return;
        qDebug() << "VornWebEngineCore::timerEvent" << " 尝试重启进程! ";
        m_lastRestart = now;
        ++m_restartCount;
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(kKillWaitMs);
        }
        startProcess();
    }
    if (!m_linkUp)
        return;
    if (!m_pendingViews.isEmpty()) {
        const auto pending = m_pendingViews;
        for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
            qDebug() << "VornWebEngineCore::timerEvent" << " 注册ID： " << it.key();
            if (regist(it.value(), it.key()))
                m_pendingViews.remove(it.key());
            else
                qDebug() << "VornWebEngineCore::timerEvent" << " 注册失败 ID： " << it.key();
        }
    }
    if (!m_linkUp || !m_server || m_outboxes.isEmpty())
        return;
    const QList<int> ids = m_outboxes.keys();
    for (int id : ids) {
        if (!m_connectedViews.contains(id))
            continue;
        qDebug() << "VornWebEngineCore::timerEvent" << "开始发送消息队列 ID： " << id;
        const QStringList texts = m_outboxes.take(id);
        m_outboxBytes.remove(id);
        m_overflowWarned.remove(id);
        for (const QString &text : texts)
            m_server->send(m_linkId, text);
    }
}

bool VornWebEngineCore::regist(WebEngineEventObserver *observer, int id)
{
    if (!m_server || !m_linkUp)
        return false;
    m_announcedViews.insert(id, observer);
    WebMessageParse message;
    message.setInt(kWidgetId, id);
    message.setString(kWebCmd, QStringLiteral("new webview"));
    message.setString(kResponse, QStringLiteral("response_core"));
    message.setString(QStringLiteral("token"), observer->getToken());
    message.setString(QStringLiteral("channel"), observer->getChannelName());
    message.setRect(QStringLiteral("rect"), observer->getViewRect());
    m_server->send(m_linkId, message.toJson());
    return true;
}

void VornWebEngineCore::unRegist(int id)
{
    if (!m_connectedViews.contains(id) || !m_server)
        return;
    WebMessageParse message;
    message.setInt(kWidgetId, id);
    message.setString(kWebCmd, QStringLiteral("delete webview"));
    message.setString(kResponse, QStringLiteral("response_core"));
    m_server->send(m_linkId, message.toJson());
}

void VornWebEngineCore::prepareResume()
{
    for (auto it = m_announcedViews.cbegin(); it != m_announcedViews.cend(); ++it)
        m_pendingViews.insert(it.key(), it.value());
    for (auto it = m_connectedViews.cbegin(); it != m_connectedViews.cend(); ++it)
        m_pendingViews.insert(it.key(), it.value());
    m_announcedViews.clear();
    m_connectedViews.clear();
    m_outboxes.clear();
    m_outboxBytes.clear();
    m_overflowWarned.clear();
}

void VornWebEngineCore::killProcess(const QString &program)
{
    // Only our own child is ended: a web program left from an earlier run ends
    // by itself when its link closes, and another user's is none of ours.
    Q_UNUSED(program)
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_process->kill();
    m_process->waitForFinished(kKillWaitMs);
}

QString VornWebEngineCore::getCmdPath() const
{
    if (m_program.isEmpty() || m_serverName.isEmpty())
        return QString();
    return m_program + QLatin1Char('?');
}

QString VornWebEngineCore::resolveProgram(const QString &exe) const
{
    if (exe.contains(QLatin1Char('/')))
        return exe;
    const QString dir = QCoreApplication::applicationDirPath();
    QString path = QDir(dir).filePath(exe);
    if (!QFileInfo::exists(path) && exe.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        path = QDir(dir).filePath(exe.left(exe.size() - 4));
    return path;
}

bool VornWebEngineCore::makeLinkFolder(const QString &prefix)
{
    removeLinkFolder();
    // A fresh folder that only we may enter: no other user can reach the
    // socket, and no process can take its name before we listen. It names our
    // pid, so that a later run can tell it is left over once we are gone.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + prefix + QLatin1Char('-')
                                           + QString::number(QCoreApplication::applicationPid())
                                           + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        qWarning() << "VornWebEngineCore::makeLinkFolder" << "cannot create the link folder";
        return false;
    }
    m_linkLock = lockLinkFolder(pattern, true);
    if (m_linkLock < 0) {
        qWarning() << "VornWebEngineCore::makeLinkFolder" << "cannot lock the link folder";
        ::rmdir(pattern.constData());
        return false;
    }
    m_linkFolder = QFile::decodeName(pattern);
    m_linkName = m_linkFolder + QLatin1Char('/') + prefix;
    return true;
}

void VornWebEngineCore::removeLinkFolder()
{
    if (m_linkFolder.isEmpty())
        return;
    QFile::remove(m_linkName);
    QFile::remove(m_linkFolder + QLatin1Char('/') + QLatin1String(kLinkLockName));
    QDir().rmdir(m_linkFolder);
    m_linkFolder.clear();
    if (m_linkLock >= 0) {
        ::close(m_linkLock);
        m_linkLock = -1;
    }
}

int VornWebEngineCore::removeStaleLinkFolders(const QString &tempFolder, const QString &prefix)
{
    if (prefix.isEmpty() || prefix.contains(QLatin1Char('/')))
        return 0;
    const QRegularExpression ours(QStringLiteral("^%1-[0-9]{1,10}-[A-Za-z0-9]{6}$")
                                      .arg(QRegularExpression::escape(prefix)));
    const QDir dir(tempFolder);
    int removed = 0;
    const QStringList names = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = ours.match(name);
        if (!match.hasMatch())
            continue;
        // Not through a link, and never another user's folder.
        const QByteArray folder = QFile::encodeName(dir.filePath(name));
        struct stat info {};
        if (::lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        // A folder without its lock file is being made right now (or is not
        // ours to judge); one whose lock is held belongs to a running owner.
        const int lock = lockLinkFolder(folder, false);
        if (lock < 0)
            continue;
        // Only the socket and the lock we put there are removed; anything
        // else keeps the folder.
        const QByteArray socket = folder + '/' + QFile::encodeName(prefix);
        struct stat socketInfo {};
        if (::lstat(socket.constData(), &socketInfo) == 0 && S_ISSOCK(socketInfo.st_mode))
            ::unlink(socket.constData());
        ::unlink((folder + '/' + kLinkLockName).constData());
        ::close(lock);
        if (::rmdir(folder.constData()) == 0) {
            qDebug() << "VornWebEngineCore::removeStaleLinkFolders" << "removed" << name;
            ++removed;
        }
    }
    return removed;
}

void VornWebEngineCore::startProcess()
{
    m_state = State::Starting;
    // Listening before the program runs: it connects as soon as it is up,
    // and on a busy machine that can come before its start is seen here; a
    // connection refused then ends it, and it is started once more.
    if (m_server)
        m_server->listen(m_linkName);
    m_process->start(m_resolvedProgram, QStringList{m_linkName}, QIODevice::ReadWrite);
}
