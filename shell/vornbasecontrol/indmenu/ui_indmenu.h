/*
 * Sets up an empty form: a grid without margins that holds one horizontal layout, to which the
 * owner adds its widgets. setupUi() must run before either layout pointer is used.
 */
#pragma once

#include <QGridLayout>
#include <QHBoxLayout>
#include <QWidget>

namespace Ui {

class IndMenu
{
public:
    QGridLayout *gridLayout_3 = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;

    void setupUi(QWidget *form)
    {
        // A name the caller has already set is kept.
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("IndMenu"));
        form->resize(300, 16);
        form->setWindowTitle(QStringLiteral("IndMenu"));
        // Passing the form installs the grid as its layout and hands over ownership.
        gridLayout_3 = new QGridLayout(form);
        gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
        gridLayout_3->setSpacing(0);
        gridLayout_3->setContentsMargins(0, 0, 0, 0);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        gridLayout_3->addLayout(horizontalLayout, 0, 0, 1, 1);
    }
};

} // namespace Ui
