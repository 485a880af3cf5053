/*
 * Declares a push button that can take its fixed size, text and object name when created.
 */
#pragma once

#include "vornim_global.h"

#include <QPushButton>

class VORNIM_EXPORT ASPubutton : public QPushButton
{
    Q_OBJECT

public:
    explicit ASPubutton(QWidget *parent = nullptr);
    ASPubutton(int width, int height, const QString &text, const QString &objectName, QWidget *parent = nullptr);
};
