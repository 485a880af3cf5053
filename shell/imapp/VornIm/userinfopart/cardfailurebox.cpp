/*
 * Defers a modal message box to the event loop and drops it if its owner is destroyed first.
 */
#include "userinfopart/cardfailurebox.h"

#include "custommsgbox.h"

#include <QPointer>
#include <QTimer>

void showCardFailureBox(QWidget *parent, const QString &text)
{
    // QPointer turns null when the widget is destroyed, which a raw pointer would not show.
    QPointer<QWidget> owner(parent);
    QTimer::singleShot(0, parent, [owner, text] {
        if (!owner)
            return;
        CustomMsgBox box(owner, QStringLiteral("系统提示"), text, QMessageBox::Ok, QMessageBox::Ok);
        box.exec();
    });
}
