#pragma once

// Answers every modal window the code under test opens, so that no test
// blocks in a modal loop:
// - dialogs built on BaseDialog (CustomMsgBox and the stand-in dialogs)
//   through BaseDialog::setExecHook, with a fixed result;
// - QMessageBox, QMenu, QFileDialog and any other modal QDialog or pop-up
//   through a short repeating timer that ends the one that is active.
// Everything it answered is listed by seen(). GUI thread only.

#include "basedialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

class ModalAutoDismiss : public QObject
{
public:
    // Without a button, a message box gets its escape button (or is rejected).
    explicit ModalAutoDismiss(int baseDialogResult = 0,
                              QMessageBox::StandardButton messageBoxButton = QMessageBox::NoButton)
        : m_button(messageBoxButton)
    {
        BaseDialog::setExecHook([this, baseDialogResult](BaseDialog *dialog) {
            m_seen << describe(dialog);
            return baseDialogResult;
        });
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &ModalAutoDismiss::dismissActive);
        m_timer.start();
    }

    ~ModalAutoDismiss() override { BaseDialog::setExecHook(nullptr); }

    // "ClassName: window title" of each answered window, in order.
    QStringList seen() const { return m_seen; }

private:
    static QString describe(const QWidget *widget)
    {
        return QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(": ") + widget->windowTitle();
    }

    void dismissActive()
    {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            m_seen << describe(popup);
            popup->close();
            return;
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        m_seen << describe(modal);
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            if (QAbstractButton *button = m_button == QMessageBox::NoButton ? nullptr : box->button(m_button)) {
                button->click();
                return;
            }
            // The box knows its own escape button only once shown.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &escape);
            if (box->isVisible())
                box->reject();
            return;
        }
        if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            dialog->reject();
            return;
        }
        modal->close();
    }

    QMessageBox::StandardButton m_button;
    QTimer m_timer;
    QStringList m_seen;
};
