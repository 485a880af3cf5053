#pragma once

// Answers modal windows from a test, so that no test blocks in a modal loop.
//
// - Dialogs built on BaseDialog: ExecHookScope replaces their exec() while it
//   lives (BaseDialog::setExecHook) and records every dialog it answered.
// - Qt's own modal boxes, menus and file dialogs (QMessageBox, QMenu,
//   QFileDialog with the Qt dialog): answerNextModal() arms a zero timer that
//   waits, within a bound, for the next modal widget or pop-up and answers it.
//
// Header-only; include with ${PROJECT_SOURCE_DIR}/tests/helpers on the path.

#include "basedialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace ModalHelpers {

// Answers every BaseDialog::exec() with `answer` (by default its result code)
// while in scope; the real modal loop comes back afterwards.
class ExecHookScope
{
public:
    explicit ExecHookScope(int result = QDialog::Accepted)
        : ExecHookScope([result](BaseDialog *) { return result; })
    {
    }

    explicit ExecHookScope(std::function<int(BaseDialog *)> answer)
    {
        auto seen = m_seen;
        BaseDialog::setExecHook([seen, answer](BaseDialog *dialog) {
            seen->append(QString::fromLatin1(dialog->metaObject()->className()));
            return answer(dialog);
        });
    }

    ~ExecHookScope() { BaseDialog::setExecHook(nullptr); }
    ExecHookScope(const ExecHookScope &) = delete;
    ExecHookScope &operator=(const ExecHookScope &) = delete;

    // Qt class names of the dialogs answered so far, in order.
    QStringList seen() const { return *m_seen; }

private:
    std::shared_ptr<QStringList> m_seen = std::make_shared<QStringList>();
};

// What to do with the modal widget once it is up.
using Answer = std::function<void(QWidget *)>;

// The first modal widget or pop-up that appears within `timeoutMs` gets
// `answer`, run from the event loop of the modal window itself. Returns a
// flag that turns true once it has been answered.
inline std::shared_ptr<bool> answerNextModal(Answer answer, int timeoutMs = 5000)
{
    auto done = std::make_shared<bool>(false);
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [answer, done, deadline, poll]() {
        QWidget *modal = QApplication::activePopupWidget();
        if (!modal)
            modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            *done = true;
            answer(modal);
            *poll = nullptr; // breaks the self-reference
            return;
        }
        if (deadline->hasExpired()) {
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(0, [poll] {
            if (*poll)
                (*poll)();
        });
    };
    QTimer::singleShot(0, [poll] {
        if (*poll)
            (*poll)();
    });
    return done;
}

// Presses the message box's button of `button`.
inline Answer clickMessageBox(QMessageBox::StandardButton button)
{
    return [button](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w)) {
            if (QAbstractButton *b = box->button(button)) {
                b->click();
                return;
            }
        }
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
        else
            w->close();
    };
}

// Triggers the menu entry whose text is `text` (an empty text: closes the menu).
inline Answer chooseMenuEntry(const QString &text)
{
    return [text](QWidget *w) {
        auto *menu = qobject_cast<QMenu *>(w);
        if (!menu) {
            w->close();
            return;
        }
        for (QAction *action : menu->actions()) {
            if (!text.isEmpty() && action->text() == text) {
                // Chosen the way a user does, so exec() returns it.
                menu->setActiveAction(action);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(menu, &press);
                return;
            }
        }
        menu->close();
    };
}

// Picks `path` in a Qt file dialog (an empty path cancels).
inline Answer pickFile(const QString &path)
{
    return [path](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (!dialog) {
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
            return;
        }
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->accept(); // virtual: runs the file dialog's own accept
    };
}

// Closes whatever came up: reject for a dialog, close for a menu.
inline Answer dismiss()
{
    return [](QWidget *w) {
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
        else
            w->close();
    };
}

} // namespace ModalHelpers
