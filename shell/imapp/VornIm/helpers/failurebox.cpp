#include "helpers/failurebox.h"

#include "custommsgbox.h"
#include "windowretirer.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWindow>

namespace Imx {

namespace {

const char kAboutMessage[] = "_vorn_aboutMessage";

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

// Texts asked for whose box opens on the next pass of the event loop.
QSet<QString> &comingTexts()
{
    static QSet<QString> texts;
    return texts;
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

void FailureBox::show(QWidget *parent, const QString &title, const QString &text, bool aboutMessage)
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
    if (comingTexts().contains(text))
        return;
    // A failure told from inside a link's end (its requests fail first) is
    // followed, in the same pass, by the asking window being put away with
    // its boxes. The box opens once that has run, over what is then on
    // screen, instead of going with the window unseen.
    comingTexts().insert(text);
    QPointer<QWidget> asking(parent);
    const bool hadOwner = parent != nullptr;
    QTimer::singleShot(0, qApp, [asking, hadOwner, title, text, aboutMessage] {
        comingTexts().remove(text);
        // A window retired (or gone) with its session takes its boxes with
        // it: what failed there is shown marked once the user is back.
        if (isShowing(text) || (hadOwner && !asking) || WindowRetirer::isRetired(asking))
            return;
        open(asking.data(), title, text, aboutMessage);
    });
}

void FailureBox::open(QWidget *parent, const QString &title, const QString &text, bool aboutMessage)
{
    auto *box = new CustomMsgBox(visibleOwner(parent), title, text, QMessageBox::Ok, QMessageBox::Ok, CustomMsgBox::SkinDefault);
    box->setProperty(kAboutMessage, aboutMessage);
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

void FailureBox::keepBoxesWhile(QWidget *window, const std::function<void()> &putAway)
{
    QList<QPair<QString, QString>> kept;
    for (auto it = openBoxes().begin(); it != openBoxes().end();) {
        CustomMsgBox *box = it.value();
        const QWidget *owner = box ? box->parentWidget() : nullptr;
        if (box && box->isVisible() && owner && owner->window() == window && box->property(kAboutMessage).toBool()) {
            kept.append({box->windowTitle(), it.key()});
            it = openBoxes().erase(it);
            box->close();
        } else {
            ++it;
        }
    }
    putAway();
    for (const auto &box : qAsConst(kept))
        show(nullptr, box.first, box.second, true);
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
