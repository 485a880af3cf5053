#pragma once

#include "vornim_global.h"

#include <QFrame>
#include <QString>

#include <functional>

class HeadLabel;
class QLineEdit;
class QPushButton;

// Top of the history search page: the peer heading and the search edit with
// its button. Every text change and every button click hands the current
// text to the search callback.
class VORNIM_EXPORT FaceInputWnd : public QFrame
{
    Q_OBJECT

public:
    using SearchCallback = std::function<void(const QString &)>;

    explicit FaceInputWnd(SearchCallback onSearch, QWidget *parent = nullptr);

    HeadLabel *headLabel() const { return m_head; }
    QLineEdit *lineEdit() const { return m_edit; }
    QPushButton *searchButton() const { return m_button; }

private:
    SearchCallback m_onSearch;
    HeadLabel *m_head = nullptr;
    QLineEdit *m_edit = nullptr;
    QPushButton *m_button = nullptr;
};
