#pragma once

#include "vornbasecontrol_global.h"
#include "basedialog.h"

#include <QColor>

// A frameless dialog whose border colour follows the activation state the
// window system reports, so the border blinks while the window is flashed.
class VORNBASECONTROL_EXPORT VornTwinkleBaseDialog : public BaseDialog
{
    Q_OBJECT

public:
    explicit VornTwinkleBaseDialog(QWidget *parent = nullptr, const QString &path = QString());
    ~VornTwinkleBaseDialog() override;

    QColor getactiveColor() const { return m_activeColor; }
    QColor getdeActiveColor() const { return m_deActiveColor; }
    void setActiveColor(const QColor &color) { m_activeColor = color; }
    void setDeActiveColor(const QColor &color) { m_deActiveColor = color; }
    int getBorderWidth() const { return m_borderWidth; }
    void setBorderWidth(int width) { m_borderWidth = width; }
    bool isActived() const { return m_bActived; }

protected:
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_bActived = false;
    QColor m_deActiveColor;
    QColor m_activeColor;
    int m_borderWidth = 1;
};
