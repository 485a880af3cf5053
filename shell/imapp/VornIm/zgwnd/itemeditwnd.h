#pragma once

#include "immessagepage/textedit.h"
#include "vornim_global.h"

// The reply editor of a diagnosis request: a message input whose hint shows
// only while it is empty, also while an input method composes.
class VORNIM_EXPORT ItemEditWnd : public Imx::TextEdit
{
    Q_OBJECT

public:
    explicit ItemEditWnd(QWidget *parent = nullptr);

    static QString hintText();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
