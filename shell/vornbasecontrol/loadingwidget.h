/*
 * Widget that starts a loading animation when constructed and adds no call to stop it.
 */
#pragma once

#include "basewidget.h"
#include "vornbasecontrol_global.h"

class QLabel;
class QMovie;

class VORNBASECONTROL_EXPORT LoadingWidget : public BaseWidget
{
    Q_OBJECT
public:
    explicit LoadingWidget(QWidget *parent = nullptr);

private:
    QLabel *m_label = nullptr;
    QMovie *m_movie = nullptr;
};
