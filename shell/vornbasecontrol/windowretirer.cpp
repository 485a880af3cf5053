#include "windowretirer.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QChildEvent>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// Where a window notes the event loop level it was last shown at: the loops
// above that level that run while it is shown are its own (its dialogs are
// modal, so the user starts no other loop meanwhile).
const char kShownAtLevel[] = "_vorn_shownAtLoopLevel";
const char kRetired[] = "_vorn_retired";

int ownerDepth(const QWidget *widget)
{
    int depth = 0;
    for (const QWidget *w = widget->parentWidget(); w; w = w->parentWidget())
        ++depth;
    return depth;
}

bool ownedBy(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (w == window)
            return true;
    }
    return false;
}

// Ends one window of a retired one: a dialog answers "rejected" (its
// exec() returns as if the user had cancelled), anything else closes.
void endWindow(QWidget *w)
{
    if (auto *dialog = qobject_cast<QDialog *>(w))
        dialog->reject();
    else
        w->close();
    // A window that refuses to close still goes out of sight.
    if (w->isVisible())
        w->hide();
}

int loopLevel()
{
    return int(QThread::currentThread()->loopLevel());
}

// Notes on its window, as it shows, the loop level it shows at.
class ShowLevelNote : public QObject
{
public:
    explicit ShowLevelNote(QWidget *window)
        : QObject(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            watched->setProperty(kShownAtLevel, loopLevel());
        return false;
    }
};

class Retirer : public QObject
{
public:
    static Retirer &instance()
    {
        static Retirer *retirer = [] {
            auto *r = new Retirer;
            // After the last loop has ended the windows go at once.
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, r, [r] { r->deleteUnwound(true); });
            return r;
        }();
        return *retirer;
    }

    void retire(QWidget *window)
    {
        // A window never shown has no loops of its own.
        bool known = false;
        const int shownAt = window->property(kShownAtLevel).toInt(&known);
        m_pending.append({window, known ? qMin(shownAt, loopLevel()) : loopLevel()});
        // Kept until the window is deleted, also once its deletion is posted.
        window->setProperty(kRetired, true);
        watchTree(window);
        WindowRetirer::endOwnLoops(window);
        window->hide();
        if (!deleteUnwound(false))
            waitForUnwinding(true);
    }

    int pendingCount()
    {
        prune();
        return m_pending.size();
    }


protected:
    // A retired window's code may still open a box (the caller of a
    // rejected dialog reporting the cancel, a reply of the ended session
    // failing): it ends as soon as its own loop runs, so nothing of the
    // session that went waits for an answer, and nothing keeps the window.
    // Only the retired windows' own widgets are watched, the ones created
    // after retiring included.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child && child->isWidgetType())
                child->installEventFilter(this);
            return false;
        }
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (!w->isWindow())
            return false;
        for (const Pending &retired : qAsConst(m_pending)) {
            if (retired.window && ownedBy(w, retired.window)) {
                QPointer<QWidget> guard(w);
                QTimer::singleShot(0, w, [guard] {
                    if (guard && guard->isVisible())
                        endWindow(guard);
                });
                break;
            }
        }
        return false;
    }

private:
    struct Pending
    {
        QPointer<QWidget> window;
        // It goes once the loops above this level have returned.
        int level;
    };

    void watchTree(QWidget *window)
    {
        window->installEventFilter(this);
        for (QWidget *child : window->findChildren<QWidget *>())
            child->installEventFilter(this);
    }

    // Every loop passes through the event dispatcher each time it wakes or
    // is about to wait: the first pass at a level low enough is where the
    // retired windows' loops have returned. No window goes from the
    // dispatcher's signal itself: it comes outside any event, where a
    // deferred delete would wait for the loop to end; a queued call looks
    // again from inside the loop's own events.
    void waitForUnwinding(bool on)
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        if (on == bool(m_dispatcher) || (on && !dispatcher))
            return;
        if (on) {
            m_dispatcher = dispatcher;
            const auto look = [this] {
                if (m_lookQueued || !anyUnwound())
                    return;
                m_lookQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_lookQueued = false;
                        if (deleteUnwound(false))
                            waitForUnwinding(false);
                    },
                    Qt::QueuedConnection);
            };
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, look);
            connect(dispatcher, &QAbstractEventDispatcher::awake, this, look);
        } else {
            if (m_dispatcher)
                disconnect(m_dispatcher, nullptr, this, nullptr);
            m_dispatcher = nullptr;
        }
    }

    bool anyUnwound() const
    {
        const int level = loopLevel();
        return std::any_of(m_pending.cbegin(), m_pending.cend(),
                           [level](const Pending &p) { return !p.window || level <= p.level; });
    }

    void prune()
    {
        m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(), [](const Pending &p) { return !p.window; }),
                        m_pending.end());
        if (m_pending.isEmpty())
            waitForUnwinding(false);
    }

    // Deletes the retired windows whose loops have all returned (all of
    // them once the program's loop has ended); true when none is left
    // waiting.
    bool deleteUnwound(bool ending)
    {
        const int level = loopLevel();
        QList<Pending> waiting;
        for (const Pending &p : qAsConst(m_pending)) {
            if (!p.window)
                continue;
            if (ending || level <= p.level) {
                // Posted from this loop's events: whatever called here
                // returns before it runs, and no loop above it delivers it.
                p.window->deleteLater();
            } else {
                waiting.append(p);
            }
        }
        m_pending = waiting;
        prune();
        return m_pending.isEmpty();
    }

    QList<Pending> m_pending;
    QPointer<QAbstractEventDispatcher> m_dispatcher;
    bool m_lookQueued = false;
};

} // namespace

namespace WindowRetirer {

void track(QWidget *window)
{
    if (!window)
        return;
    const QObjectList &children = window->children();
    if (std::none_of(children.cbegin(), children.cend(),
                     [](const QObject *child) { return dynamic_cast<const ShowLevelNote *>(child); }))
        new ShowLevelNote(window);
}

void retire(QWidget *window)
{
    if (window)
        Retirer::instance().retire(window);
}

void endOwnLoops(QWidget *window)
{
    if (!window)
        return;
    // Innermost first: a box of a dialog goes before the dialog it blocks.
    QList<QPointer<QWidget>> owned;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != window && w->isVisible() && ownedBy(w, window))
            owned.append(w);
    }
    std::stable_sort(owned.begin(), owned.end(), [](const QPointer<QWidget> &a, const QPointer<QWidget> &b) {
        return ownerDepth(a) > ownerDepth(b);
    });
    for (const QPointer<QWidget> &w : qAsConst(owned)) {
        if (w && w->isVisible())
            endWindow(w);
    }
}

int pendingCount()
{
    return Retirer::instance().pendingCount();
}

bool isRetired(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->property(kRetired).toBool())
            return true;
    }
    return false;
}

} // namespace WindowRetirer
