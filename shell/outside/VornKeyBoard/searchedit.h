#pragma once

#include "vornkeyboard_global.h"
#include "basewidget.h"

class QLineEdit;

// The keyboard search box of the status bar: a plain line edit here.
class VORNKEYBOARD_EXPORT SearchEdit : public BaseWidget
{
    Q_OBJECT

public:
    explicit SearchEdit(QWidget *parent = nullptr, const QString &path = QString());

    void onNetIoReady(bool ready) override;
    QLineEdit *lineEdit() const { return m_edit; }

private:
    QLineEdit *m_edit;
};
