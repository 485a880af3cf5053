// In every window of the program but a dialog, Return and Enter press the
// button that has the keys as Space does (its menu opens, a check button
// toggles, the press shows while the key is down, the click comes as the key
// comes up). An input keeps Return for itself: the keys reach a button only
// when it has them. A dialog keeps its own rule (the focused push button,
// else its default one). Set up as every application object of a program
// that uses this library is made, so that no window can be left out. GUI
// thread.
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

void installReturnAsSpace()
{
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new ReturnAsSpace(app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installReturnAsSpace)
