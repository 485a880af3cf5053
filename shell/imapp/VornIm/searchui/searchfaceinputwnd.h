/*
 * A frame that wraps one line edit and two buttons, and reports the text through the callback
 * given at construction.
 */
#pragma once

#include "vornim_global.h"

#include <QFrame>

#include <functional>

class IMLineEdit;
class IMSearchView;
class QLineEdit;
class QPushButton;

// The visible input row of the contact search box.
class VORNIM_EXPORT SearchFaceInputWnd : public QFrame
{
    Q_OBJECT

public:
    SearchFaceInputWnd(IMSearchView *view, std::function<void(const QString &)> textCallback,
                       QWidget *parent = nullptr);

    // Changes no geometry: it calls the callback again with the current text.
    void updatePosition();
    QLineEdit *getInput() const;

private:
    void onTextChanged(const QString &text);

    // May be empty; tested before every call.
    std::function<void(const QString &)> m_textCallback;
    IMLineEdit *m_edit = nullptr;
    QPushButton *m_searchBtn = nullptr;
    QPushButton *m_clearBtn = nullptr;
};
