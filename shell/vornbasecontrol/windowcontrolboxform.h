#pragma once

class QHBoxLayout;
class QPushButton;
class QWidget;

// The control box's three buttons and their two layouts.
class WindowControlBoxForm
{
public:
    void setupUi(QWidget *box);
    void retranslateUi(QWidget *box);

    QHBoxLayout *horizontalLayout = nullptr;
    QHBoxLayout *hBoxLayout = nullptr;
    QPushButton *minBtn = nullptr;
    QPushButton *expandBtn = nullptr;
    QPushButton *closeBtn = nullptr;
};
