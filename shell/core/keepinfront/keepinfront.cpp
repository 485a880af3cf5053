#include "keepinfront.h"

#include <QApplication>
#include <QEvent>
#include <QSet>
#include <QTimer>
#include <QWidget>

namespace {

// Every box under watch. The showing of one of them is not a reason for the
// others to come forward: they would take turns for ever.
QSet<const QObject *> &watchedBoxes()
{
    static QSet<const QObject *> boxes;
    return boxes;
}

// Qt lets input reach only the modal window shown last (and the windows it
// owns): a box shown before a modal dialog could be seen but neither
// clicked nor closed with Escape. Shown again as a modal window of its own,
// the box is the one that takes input until it is closed, and the dialog
// after it.
void comeAboveModal(QWidget *box)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == box)
        return;
    box->hide();
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    box->activateWindow();
}

class KeepInFront : public QObject
{
public:
    explicit KeepInFront(QWidget *box)
        : QObject(box)
        , m_box(box)
    {
        watchedBoxes().insert(box);
        qApp->installEventFilter(this);
    }

    ~KeepInFront() override { watchedBoxes().remove(m_box); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched != m_box && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow() && m_box->isVisible() && !watchedBoxes().contains(watched))
            QTimer::singleShot(0, m_box, [box = m_box] {
                if (!box->isVisible())
                    return;
                comeAboveModal(box);
                box->raise();
            });
        return false;
    }

private:
    QWidget *m_box;
};

} // namespace

void keepInFront(QWidget *box)
{
    if (!box || !qApp)
        return;
    new KeepInFront(box);
    // A modal dialog already up would take the box's input from its first
    // showing on.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != box && !box->isVisible())
        box->setWindowModality(Qt::ApplicationModal);
}
