/*
 * Creates the three buttons in a row inside the box and gives them names that style sheets and
 * lookups can use. The outer layout belongs to the box and holds the inner one, which holds the
 * buttons. setupUi() must run before anything uses the form's pointers, as they are null until
 * then.
 */
#include "windowcontrolboxform.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QWidget>

namespace {

constexpr auto kBoxWidth = 128;
constexpr auto kBoxHeight = 43;
constexpr auto kButtonSpacing = 4;

} // namespace

void WindowControlBoxForm::setupUi(QWidget *box)
{
    if (box->objectName().isEmpty())
        box->setObjectName(QStringLiteral("WindowControlBox"));
    box->resize(kBoxWidth, kBoxHeight);
    horizontalLayout = new QHBoxLayout(box);
    horizontalLayout->setSpacing(kButtonSpacing);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; addLayout() below hands it to the outer layout.
    hBoxLayout = new QHBoxLayout();
    hBoxLayout->setSpacing(kButtonSpacing);
    hBoxLayout->setObjectName(QStringLiteral("hBoxLayout"));
    minBtn = new QPushButton(box);
    minBtn->setObjectName(QStringLiteral("minBtn"));
    hBoxLayout->addWidget(minBtn);
    expandBtn = new QPushButton(box);
    expandBtn->setObjectName(QStringLiteral("expandBtn"));
    hBoxLayout->addWidget(expandBtn);
    closeBtn = new QPushButton(box);
    closeBtn->setObjectName(QStringLiteral("closeBtn"));
    hBoxLayout->addWidget(closeBtn);
    horizontalLayout->addLayout(hBoxLayout);

    retranslateUi(box);
    // Matches slots by child object name, so it comes after the names are set.
    QMetaObject::connectSlotsByName(box);
}

void WindowControlBoxForm::retranslateUi(QWidget *box)
{
    box->setWindowTitle(QCoreApplication::translate("WindowControlBox", "Form"));
    minBtn->setText(QString());
    expandBtn->setText(QString());
    closeBtn->setText(QString());
}
