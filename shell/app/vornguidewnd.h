#pragma once

#include "basewidget.h"

class QLabel;
class QPushButton;

// The first-run guide: a picture over the whole window and a "我知道了"
// button; a click on either asks the main window to return to its content.
class VornGuideWnd : public BaseWidget
{
    Q_OBJECT

public:
    explicit VornGuideWnd(QWidget *parent);
    ~VornGuideWnd() override;

    // Scaled once, to the window's size now; later resizes only move the button.
    void setGuideImage(const QString &path);

signals:
    void signalClicGuideButton();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *m_button = nullptr;
    QLabel *m_imageLabel = nullptr;
};
