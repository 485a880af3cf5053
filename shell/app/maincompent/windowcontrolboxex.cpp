/*
 * Close requests end as a signal here, without calling the base handler.
 */
#include "maincompent/windowcontrolboxex.h"

WindowControlBoxEx::WindowControlBoxEx(QWidget *parent, QWidget *ctrlWnd, const QString &path)
    : WindowControlBox(parent, ctrlWnd, path)
{
}

void WindowControlBoxEx::OnClose()
{
    emit mainWndClose();
}
