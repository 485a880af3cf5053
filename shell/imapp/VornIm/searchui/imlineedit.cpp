#include "imlineedit.h"

#include "imsearchview.h"

#include <QKeyEvent>

IMLineEdit::IMLineEdit(IMSearchView *view, QWidget *parent)
    : QLineEdit(parent)
    , m_view(view)
{
}

void IMLineEdit::keyPressEvent(QKeyEvent *event)
{
    if (m_view)
        m_view->handleKey(event);
    // The view may have ignored the key; editing takes it in any case.
    event->accept();
    QLineEdit::keyPressEvent(event);
}
