#include "helpers/failurebox.h"

#include "custommsgbox.h"

#include <QHash>
#include <QLabel>
#include <QPointer>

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

} // namespace

void FailureBox::show(QWidget *parent, const QString &title, const QString &text)
{
    if (testHook()) {
        testHook()(title, text);
        return;
    }
    if (isShowing(text)) {
        openBoxes().value(text)->raise();
        return;
    }
    auto *box = new CustomMsgBox(parent, title, text, QMessageBox::Ok, QMessageBox::Ok, CustomMsgBox::SkinDefault);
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
