#include "returnpressesbuttons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Seen before the button and before any widget between it and the window:
// a button ignores Return, and what it ignores climbs to its parents.
class ReturnAsSpace : public QObject
{
public:
    explicit ReturnAsSpace(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !watched->isWidgetType())
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !m_window || button->window() != m_window || !button->hasFocus() || !button->isEnabled())
            return false;
        QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
        QCoreApplication::sendEvent(button, &space);
        return true;
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

namespace ButtonKeys {

void returnPressesButtons(QWidget *window)
{
    if (window && qApp)
        new ReturnAsSpace(window);
}

} // namespace ButtonKeys
