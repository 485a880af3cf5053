#pragma once

#include "vornbasecontrol_global.h"
#include "vornobject.h"

#include <QWidget>

class VORNBASECONTROL_EXPORT BaseWidget : public QWidget, public VornObject
{
    Q_OBJECT

public:
    explicit BaseWidget(QWidget *parent = nullptr, const QString &path = QString());
    ~BaseWidget() override;

    // The main window passes the events it filters to the current page first.
    virtual bool preProceEventFilter(QObject *watched, QEvent *event);

protected:
    void paintEvent(QPaintEvent *event) override;
};
