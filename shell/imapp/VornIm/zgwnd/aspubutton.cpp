/*
 * Builds push buttons whose fixed size, caption and object name can be set at construction.
 */
#include "aspubutton.h"

ASPubutton::ASPubutton(QWidget *parent)
    : QPushButton(parent)
{
}

ASPubutton::ASPubutton(int width, int height, const QString &text, const QString &objectName, QWidget *parent)
    : QPushButton(parent)
{
    setFixedSize(width, height);
    setText(text);
    setObjectName(objectName);
}
