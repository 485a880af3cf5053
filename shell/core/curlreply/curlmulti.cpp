/*
 * Drives libcurl transfers from Qt's event loop through curl's socket-action interface. The
 * callbacks onSocket and onTimer only adjust notifiers and the timer; when one of those fires,
 * act() passes the event to curl and settle() then works off the results. Two collections link the
 * steps: m_replies holds the replies whose handles are attached, m_touched the queue of those with
 * news.
 */
#include "curlmulti.h"

#include "boundedreply.h"
#include "httpclient/boundedaccessmanager.h"

#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

#include <mutex>

namespace {

CURLM *multiOf(void *handle)
{
    return static_cast<CURLM *>(handle);
}

} // namespace

extern "C" VORNCURLREPLY_EXPORT void vornCurlPrepare()
{
    static std::once_flag once;
    // A second thread waits here until the first one's set-up is over.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlMulti::CurlMulti(QObject *parent)
    : QObject(parent)
{
    vornCurlPrepare();
    m_multi = curl_multi_init();
    m_timer = new QTimer(this);
    // curl names each wait anew through onTimer, so the timer must not repeat by itself.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    curl_multi_setopt(multiOf(m_multi), CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(multiOf(m_multi), CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multiOf(m_multi), CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(multiOf(m_multi), CURLMOPT_TIMERDATA, this);
}

CurlMulti *CurlMulti::of(BoundedAccessManager *manager)
{
    if (!manager)
        return nullptr;
    auto *multi = static_cast<CurlMulti *>(manager->curlMulti());
    if (!multi) {
        multi = new CurlMulti;
        manager->setCurlMulti(multi);
    }
    return multi;
}

CurlMulti::~CurlMulti()
{
    // The replies may outlive their manager for a moment: they end without
    // a word, as Qt's own replies end with their manager.
    const QSet<BoundedReply *> replies = m_replies;
    // Walks a copy, so that a remove() reached from detach() can change m_replies without
    // upsetting the loop.
    for (BoundedReply *reply : replies)
        reply->detach();
    m_replies.clear();
    m_timer->stop();
    // Closing connections may still call onSocket, so the watches are freed only after this.
    curl_multi_cleanup(multiOf(m_multi));
    for (const Watch &one : qAsConst(m_watches)) {
        delete one.read;
        delete one.write;
    }
    m_watches.clear();
}

bool CurlMulti::add(BoundedReply *reply)
{
    // Nothing is sent yet: curl asks for a time-out through onTimer, and the transfer starts when
    // that fires.
    if (curl_multi_add_handle(multiOf(m_multi), static_cast<CURL *>(reply->m_easy)) != CURLM_OK)
        return false;
    m_replies.insert(reply);
    return true;
}

void CurlMulti::remove(BoundedReply *reply)
{
    // A second call ends here, so curl is asked to remove a handle once; m_easy must still be
    // valid at the first.
    if (!m_replies.remove(reply))
        return;
    curl_multi_remove_handle(multiOf(m_multi), static_cast<CURL *>(reply->m_easy));
}

void CurlMulti::touch(BoundedReply *reply)
{
    // The flag keeps a reply in the queue at most once until settle() clears it.
    if (reply->m_touched)
        return;
    reply->m_touched = true;
    m_touched.append(reply);
}

void CurlMulti::resume(BoundedReply *reply, int how)
{
    if (!m_replies.contains(reply))
        return;
    // curl hands over what it kept at once, from inside this call.
    curl_easy_pause(static_cast<CURL *>(reply->m_easy), how);
    settle();
}

int CurlMulti::onSocket(void *, int fd, int what, void *self, void *)
{
    static_cast<CurlMulti *>(self)->watch(fd, what);
    return 0;
}

int CurlMulti::onTimer(void *, long timeoutMs, void *self)
{
    auto *that = static_cast<CurlMulti *>(self);
    // Negative means no wait is wanted. The cap of 24 hours, 86,400,000 ms, keeps the cast within
    // int; 0 fires from the event loop, not inside this callback.
    if (timeoutMs < 0)
        that->m_timer->stop();
    else
        that->m_timer->start(int(qMin<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void CurlMulti::watch(int fd, int what)
{
    if (what == CURL_POLL_REMOVE) {
        const auto it = m_watches.find(fd);
        if (it == m_watches.end())
            return;
        // Perhaps inside the notifier's own signal: let go of it later.
        for (QSocketNotifier *notifier : {it->read, it->write}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->disconnect(this);
                notifier->deleteLater();
            }
        }
        // The system may give the same number to a new socket, which then needs fresh notifiers.
        m_watches.erase(it);
        return;
    }
    Watch &one = m_watches[fd];
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !one.read) {
        one.read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(one.read, &QSocketNotifier::activated, this, [this, fd] { act(fd, CURL_CSELECT_IN); });
    }
    if (wantWrite && !one.write) {
        one.write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        connect(one.write, &QSocketNotifier::activated, this, [this, fd] { act(fd, CURL_CSELECT_OUT); });
    }
    // Going from CURL_POLL_INOUT to CURL_POLL_IN keeps the write notifier but turns it off: left
    // on, it would fire as long as the socket has room to send.
    if (one.read)
        one.read->setEnabled(wantRead);
    if (one.write)
        one.write->setEnabled(wantWrite);
}

void CurlMulti::act(int fd, int events)
{
    int running = 0;
    curl_multi_socket_action(multiOf(m_multi), curl_socket_t(fd), events, &running);
    // Readers may delete this object from here, so nothing follows.
    settle();
}

void CurlMulti::settle()
{
    // Not guarded against coming back: a reader may run a nested event
    // loop from its signal, and curl is never on the stack here.
    const QPointer<CurlMulti> self(this);
    for (;;) {
        while (!m_touched.isEmpty()) {
            const QPointer<BoundedReply> reply = m_touched.takeFirst();
            if (!reply)
                continue;
            // Cleared before flush(), so that a touch during it queues the reply again.
            reply->m_touched = false;
            reply->flush();
            if (!self)
                return;
        }
        int left = 0;
        CURLMsg *message = curl_multi_info_read(multiOf(m_multi), &left);
        if (!message)
            break;
        if (message->msg != CURLMSG_DONE)
            continue;
        void *owner = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
        auto *reply = static_cast<BoundedReply *>(owner);
        // Copied before done(), since the message is invalid once its handle is removed.
        const int result = int(message->data.result);
        // Compares the pointer only, so a reply no longer attached is not dereferenced.
        if (reply && m_replies.contains(reply)) {
            reply->done(result);
            if (!self)
                return;
        }
    }
}
