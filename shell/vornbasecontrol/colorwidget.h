#pragma once

#include "vornbasecontrol_global.h"

#include <QColor>
#include <QWidget>

class VORNBASECONTROL_EXPORT ColorWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ColorWidget(const QColor &color = QColor(), QWidget *parent = nullptr);

    QColor color() const;
    void setColor(const QColor &color);
    void setEnableModifyColor(bool enable);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    // Runs the modal colour dialog; an invalid colour means the user cancelled.
    // Tests override it so that nothing blocks.
    virtual QColor askColor(const QColor &initial);

private:
    QColor m_color;
    bool m_modifyEnabled = true;
    bool m_pressed = false;
};
