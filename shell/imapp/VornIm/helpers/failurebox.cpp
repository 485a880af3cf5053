#include "helpers/failurebox.h"

#include "custommsgbox.h"
#include "windowretirer.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPointer>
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

// A box asked for that opens on the next pass of the event loop.
struct ComingBox
{
    QPointer<QWidget> asking;
    bool hadOwner = false;
    bool aboutMessage = false;
};

// By text.
QHash<QString, ComingBox> &comingBoxes()
{
    static QHash<QString, ComingBox> boxes;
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

// Whether a box about a message may give way to window: to another box
// about a message (they would take the keys from each other for ever) and
// to the passing windows that are no stacked windows (menus, tips), which
// end by themselves.
bool givesWayTo(const QWidget *window)
{
    if (!window || window->property(kAboutMessage).toBool())
        return true;
    const Qt::WindowType type = window->windowType();
    return type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop;
}

// Keeps a box on top with the keys while it waits. A box about a message
// takes them back from every window of the program that comes up after it
// (a notice, a page window brought up again after a re-log-in) or that the
// user goes to; any other box from its own window only, which cannot take
// input while the box waits. A modal dialog opened later keeps the keys:
// the box is not fought over with it.
class KeepsTheKeys : public QObject
{
public:
    explicit KeepsTheKeys(CustomMsgBox *box)
        : QObject(box)
        , m_box(box)
        , m_everyWindow(box->property(kAboutMessage).toBool())
    {
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
            if (focus && focus != m_box->windowHandle() && comesOverBox(widgetOf(focus)))
                takeBack();
        });
        if (m_everyWindow)
            qApp->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A window shown without the keys (a notice box) would cover the box.
        if (event->type() == QEvent::Show && watched != m_box && watched->isWidgetType()) {
            auto *window = static_cast<QWidget *>(watched);
            if (window->isWindow() && comesOverBox(window))
                takeBack();
        }
        return false;
    }

private:
    // The program's window that window is, or is embedded in (a page of
    // the web program inside a page window).
    static QWidget *widgetOf(const QWindow *window)
    {
        while (window && window->parent())
            window = window->parent();
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() == window)
                return top;
        }
        return nullptr;
    }

    bool comesOverBox(const QWidget *window) const
    {
        if (!m_box->isVisible() || !window || window == m_box)
            return false;
        if (!m_everyWindow) {
            const QWidget *owner = m_box->parentWidget() ? m_box->parentWidget()->window() : nullptr;
            return window == owner;
        }
        return !givesWayTo(window);
    }

    void takeBack()
    {
        QMetaObject::invokeMethod(
            m_box,
            [box = m_box] {
                if (!box->isVisible())
                    return;
                const QWindow *modal = QGuiApplication::modalWindow();
                if (modal && modal != box->windowHandle() && !givesWayTo(widgetOf(modal)))
                    return;
                box->raise();
                box->activateWindow();
            },
            Qt::QueuedConnection);
    }

    CustomMsgBox *m_box;
    const bool m_everyWindow;
};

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
    if (comingBoxes().contains(text))
        return;
    // A failure told from inside a link's end (its requests fail first) is
    // followed, in the same pass, by the asking window being put away with
    // its boxes. The box opens once that has run, over what is then on
    // screen, instead of going with the window unseen.
    comingBoxes().insert(text, ComingBox{parent, parent != nullptr, aboutMessage});
    QTimer::singleShot(0, qApp, [title, text] {
        const auto coming = comingBoxes().find(text);
        // Retold meanwhile.
        if (coming == comingBoxes().end())
            return;
        const ComingBox box = coming.value();
        comingBoxes().erase(coming);
        // A window retired (or gone) with its session takes its boxes with
        // it: what failed there is shown marked once the user is back.
        if (isShowing(text) || (box.hadOwner && !box.asking) || WindowRetirer::isRetired(box.asking))
            return;
        open(box.asking.data(), title, text, box.aboutMessage);
    });
}

void FailureBox::retell(const QString &text, const QString &title, const QString &newText)
{
    if (testHook()) {
        if (!newText.isEmpty())
            testHook()(title, newText);
        return;
    }
    const auto coming = comingBoxes().find(text);
    if (coming != comingBoxes().end()) {
        const ComingBox box = coming.value();
        comingBoxes().erase(coming);
        if (!newText.isEmpty() && !(box.hadOwner && !box.asking))
            show(box.asking.data(), title, newText, box.aboutMessage);
        return;
    }
    const QPointer<CustomMsgBox> box = openBoxes().value(text);
    if (!box || !box->isVisible())
        return;
    QWidget *owner = box->parentWidget();
    const bool aboutMessage = box->property(kAboutMessage).toBool();
    openBoxes().remove(text);
    box->close();
    if (!newText.isEmpty())
        show(owner, title, newText, aboutMessage);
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
    new KeepsTheKeys(box);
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
