#include "helpers/failurebox.h"

#include "custommsgbox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QWindow>

namespace Imx {

namespace {

FailureBox::TestHook &testHook()
{
    static FailureBox::TestHook hook;
    return hook;
}

QHash<QString, QPointer<CustomMsgBox>> &openBoxes()
{
    static QHash<QString, QPointer<CustomMsgBox>> boxes;
    return boxes;
}

// The box belongs over the window the user is looking at: the asking page's
// window while it is on screen, else (a chat window hidden when its link
// went) the active window, so that it is neither hidden with its page nor
// left behind another window.
QWidget *visibleOwner(QWidget *parent)
{
    QWidget *top = parent ? parent->window() : nullptr;
    if (top && top->isVisible() && !top->isMinimized())
        return parent;
    QWidget *active = QApplication::activeWindow();
    if (active && active->isVisible())
        return active;
    return parent;
}

} // namespace

void FailureBox::show(QWidget *parent, const QString &title, const QString &text)
{
    if (testHook()) {
        testHook()(title, text);
        return;
    }
    if (isShowing(text)) {
        openBoxes().value(text)->raise();
        openBoxes().value(text)->activateWindow();
        return;
    }
    auto *box = new CustomMsgBox(visibleOwner(parent), title, text, QMessageBox::Ok, QMessageBox::Ok, CustomMsgBox::SkinDefault);
    // Server messages are data, never markup or links.
    box->label()->setTextFormat(Qt::PlainText);
    box->label()->setOpenExternalLinks(false);
    box->setAttribute(Qt::WA_DeleteOnClose);
    openBoxes().insert(text, box);
    QObject::connect(box, &QDialog::finished, box, [box, text] {
        if (openBoxes().value(text) == box)
            openBoxes().remove(text);
    });
    box->open();
    // Above page windows of the program, with the keys until it is answered.
    box->raise();
    box->activateWindow();
    // Its owner brought to the front later (a page window shown again by a
    // notice) cannot take input while the box waits: the box takes the keys
    // back, on top of it.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, box, [box](QWindow *focus) {
        QWidget *owner = box->parentWidget() ? box->parentWidget()->window() : nullptr;
        if (!focus || !owner || !box->isVisible() || focus != owner->windowHandle())
            return;
        QMetaObject::invokeMethod(
            box,
            [box] {
                box->raise();
                box->activateWindow();
            },
            Qt::QueuedConnection);
    });
}

void FailureBox::setTestHook(TestHook hook)
{
    testHook() = std::move(hook);
}

bool FailureBox::isShowing(const QString &text)
{
    const QPointer<CustomMsgBox> box = openBoxes().value(text);
    return box && box->isVisible();
}

} // namespace Imx
