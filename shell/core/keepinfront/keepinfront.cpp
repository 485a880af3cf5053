#include "keepinfront.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class KeepInFront : public QObject
{
public:
    explicit KeepInFront(QWidget *box)
        : QObject(box)
        , m_box(box)
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched != m_box && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow() && m_box->isVisible())
            QTimer::singleShot(0, m_box, [box = m_box] { box->raise(); });
        return false;
    }

private:
    QWidget *m_box;
};

} // namespace

void keepInFront(QWidget *box)
{
    if (box && qApp)
        new KeepInFront(box);
}
