/*
 * Keeps a duplicate-free list of guarded window pointers and passes the hide and close events of
 * the object it filters on to them. Windows come in through addWindow() and leave through
 * remove(), or are deleted together by uninit(). The events themselves are never swallowed.
 */
#include "globalpopwndmgr.h"

#include <QEvent>
#include <QWidget>

GlobalPopWndMgr &GlobalPopWndMgr::instance()
{
    static GlobalPopWndMgr manager;
    return manager;
}

GlobalPopWndMgr::GlobalPopWndMgr(QObject *parent)
    : QObject(parent)
{
}

GlobalPopWndMgr::~GlobalPopWndMgr() = default;

void GlobalPopWndMgr::addWindow(QWidget *window)
{
    if (!window)
        return;
    // Clears out entries whose window has since been deleted, so the list does not grow with dead
    // pointers.
    m_windows.removeAll(QPointer<QWidget>());
    for (const auto &registered : qAsConst(m_windows)) {
        if (registered == window)
            return;
    }
    m_windows.append(window);
}

void GlobalPopWndMgr::remove(QWidget *window)
{
    if (m_shuttingDown)
        return;
    for (int i = 0; i < m_windows.size(); ++i) {
        if (m_windows.at(i) == window) {
            m_windows.removeAt(i);
            return;
        }
    }
}

QVector<QWidget *> GlobalPopWndMgr::windows() const
{
    QVector<QWidget *> result;
    result.reserve(m_windows.size());
    for (const auto &window : m_windows) {
        if (window)
            result.append(window.data());
    }
    return result;
}

void GlobalPopWndMgr::uninit()
{
    m_shuttingDown = true;
    // A copy is walked because a window's destructor may reach this registry again; the flag set
    // above already turns its remove() into a no-op.
    const QVector<QPointer<QWidget>> windows = m_windows;
    for (const auto &window : windows) {
        if (window)
            delete window.data();
    }
    m_windows.clear();
}

bool GlobalPopWndMgr::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide) {
        const QVector<QPointer<QWidget>> windows = m_windows;
        for (const auto &window : windows) {
            if (window && window->isVisible())
                window->showMinimized();
        }
    } else if (event->type() == QEvent::Close) {
        const QVector<QPointer<QWidget>> windows = m_windows;
        for (const auto &window : windows) {
            if (window)
                window->close();
        }
    }
    return QObject::eventFilter(watched, event);
}
