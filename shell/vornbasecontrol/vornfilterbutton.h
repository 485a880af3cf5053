/*
 * Declares a small clickable filter label; users connect to sigClicked.
 */
#pragma once

#include "basewidget.h"
#include "vornbasecontrol_global.h"

class QLabel;

class VORNBASECONTROL_EXPORT VornFilterButton : public BaseWidget
{
    Q_OBJECT
public:
    explicit VornFilterButton(QWidget *parent = nullptr);

signals:
    void sigClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    /* Carries no picture itself; its object name lets a style sheet supply one. */
    QLabel *m_imgLabel = nullptr;
    QLabel *m_textLabel = nullptr;
    bool m_pressed = false;
};
