/*
 * Declares the base for pages that can receive parameters and react to being shown or left.
 */
#pragma once

#include "vornbasecontrol_global.h"
#include "basewidget.h"
#include "detailpageparam.h"

class VORNBASECONTROL_EXPORT BasePage : public BaseWidget
{
    Q_OBJECT

public:
    explicit BasePage(QWidget *parent = nullptr, const QString &path = QString());
    ~BasePage() override;

    // What activate means is the page's own choice.
    virtual void recvParam(const DetailPageParam &param, bool activate);

    void afterActive() override;
    void afterDeactive() override;

protected:
    // The parent given at construction; QWidget::setParent() does not update it.
    QWidget *m_parent;
};
