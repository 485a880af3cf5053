#pragma once

#include "vorncurlreply_global.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

class BoundedAccessManager;
class BoundedReply;
class QSocketNotifier;
class QTimer;

// libcurl's global set-up, once in the process, from whichever thread asks
// first.
extern "C" VORNCURLREPLY_EXPORT void vornCurlPrepare();

// One curl multi handle, driven by the event loop of the thread it lives
// on: curl names the sockets it waits on and the time of its next step,
// and a notifier or the timer hands each event back to it. Its connection
// cache keeps the connections that curl may use again, so one serves all
// the replies of one manager. Nothing is signalled from inside curl's
// callbacks: the replies curl touched are told afterwards, when curl is
// no longer on the stack, so that a reader may abort or delete a reply.
class CurlMulti : public QObject
{
    Q_OBJECT
public:
    explicit CurlMulti(QObject *parent = nullptr);
    ~CurlMulti() override;

    // The manager's own, made at its first curl request and deleted with it.
    static CurlMulti *of(BoundedAccessManager *manager);

    bool add(BoundedReply *reply);
    void remove(BoundedReply *reply);
    // Marks a reply that has something to tell its reader.
    void touch(BoundedReply *reply);
    // Lets curl go on with a paused transfer, then tells what came of it.
    void resume(BoundedReply *reply, int how);
    // Tells every touched reply, then ends every finished transfer.
    void settle();

private:
    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };
    static int onSocket(void *easy, int fd, int what, void *self, void *socketp);
    static int onTimer(void *multi, long timeoutMs, void *self);
    void watch(int fd, int what);
    void act(int fd, int events);

    void *m_multi = nullptr;
    QTimer *m_timer = nullptr;
    QHash<int, Watch> m_watches;
    QSet<BoundedReply *> m_replies;
    QList<QPointer<BoundedReply>> m_touched;
};
