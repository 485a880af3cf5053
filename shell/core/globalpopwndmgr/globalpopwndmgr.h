#pragma once

#include "vorncore_global.h"

#include <QObject>
#include <QPointer>
#include <QVector>

class QWidget;

// Registry of free-standing top-level windows that follow the main window:
// installed as the main window's event filter, it minimises the visible ones
// when the main window hides and closes all of them when it closes.
// GUI thread only.
class VORNCORE_EXPORT GlobalPopWndMgr : public QObject
{
    Q_OBJECT
public:
    static GlobalPopWndMgr &instance();
    ~GlobalPopWndMgr() override;

    void addWindow(QWidget *window);
    void remove(QWidget *window);
    QVector<QWidget *> windows() const;
    // Deletes the windows still registered; later remove calls are ignored.
    void uninit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit GlobalPopWndMgr(QObject *parent = nullptr);

    // Guarded: a window deleted by its parent, or by closing, without
    // unregistering must not be touched again.
    QVector<QPointer<QWidget>> m_windows;
    bool m_shuttingDown = false;
};
