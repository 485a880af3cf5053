/*
 * Declares a push button with its own check zone; its text() hides the non-virtual base one, so a
 * call through QPushButton returns the shown, possibly shortened caption.
 */
#pragma once

#include "vornbasecontrol_global.h"

#include <QPushButton>

class VORNBASECONTROL_EXPORT CustomButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CustomButton(const QString &text, QWidget *parent = nullptr);

    QString text() const;

signals:
    void btnChecked(bool checked);
    void btnChecked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_fullText;
    int m_checkZoneSide = 11;
};
