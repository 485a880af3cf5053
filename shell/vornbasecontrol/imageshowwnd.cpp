/*
 * A PopupWindow that runs createWg() on construction, leaves painting and resizing to its base and
 * ignores the path given to setImage().
 */
#include "imageshowwnd.h"

ImageShowWnd::ImageShowWnd(QWidget *parent)
    : PopupWindow(parent, QString())
{
    createWg();
}

void ImageShowWnd::setImage(const QString &)
{
}

void ImageShowWnd::paintEvent(QPaintEvent *event)
{
    PopupWindow::paintEvent(event);
}

void ImageShowWnd::resizeEvent(QResizeEvent *event)
{
    PopupWindow::resizeEvent(event);
}
