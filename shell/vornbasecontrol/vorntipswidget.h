/*
 * Declares a small popup that is filled line by line with text labels.
 */
#pragma once

#include "basewidget.h"
#include "vornbasecontrol_global.h"

#include <QMap>

class QLabel;
class QVBoxLayout;

class VORNBASECONTROL_EXPORT VornTipsWidget : public BaseWidget
{
    Q_OBJECT
public:
    enum Style {
        DefaultStyle = 0,
    };

    explicit VornTipsWidget(Style style = DefaultStyle, QWidget *parent = nullptr);

    /* Appends below earlier labels and returns the new one as a plain QObject. */
    QObject *addSimpleLabel(const QString &text, bool wordWrap);

private:
    QVBoxLayout *m_layout = nullptr;
    QMap<QLabel *, QLabel *> m_labels;
};
