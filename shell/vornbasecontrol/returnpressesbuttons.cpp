#include "returnpressesbuttons.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

namespace {

// Seen before the button and before any widget between it and the window:
// outside a dialog a button ignores Return, and what it ignores climbs to
// its parents.
class ReturnAsSpace : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !watched->isWidgetType())
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->isEnabled() || qobject_cast<QDialog *>(button->window()))
            return false;
        QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
        QCoreApplication::sendEvent(button, &space);
        return true;
    }
};

} // namespace

namespace ButtonKeys {

void returnPressesButtons(QCoreApplication *app)
{
    app->installEventFilter(new ReturnAsSpace(app));
}

} // namespace ButtonKeys
