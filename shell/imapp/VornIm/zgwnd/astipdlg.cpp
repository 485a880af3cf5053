/*
 * Builds a frameless, fixed-size question box from one text and two buttons. The buttons end the
 * dialog through accept() and reject(), so the caller learns the choice from the result of exec().
 */
#include "astipdlg.h"

#include "aspubutton.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ASTipDlg::ASTipDlg(const QString &text, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ASTipDlg"));
    setFixedSize(330, 180);
    setWindowFlags(Qt::FramelessWindowHint | Qt::SubWindow);

    auto *mainFrame = new QFrame(this);
    mainFrame->setObjectName(QStringLiteral("ASTipDlgMainFrame"));
    auto *shadow = new QGraphicsDropShadowEffect(mainFrame);
    shadow->setOffset(2, -3);
    shadow->setColor(Qt::gray);
    shadow->setBlurRadius(8);
    mainFrame->setGraphicsEffect(shadow);

    auto *label = new QLabel(text, mainFrame);
    label->setObjectName(QStringLiteral("ASTipDlgContent"));
    // Plain text format shows markup in the given text literally instead of rendering it.
    label->setTextFormat(Qt::PlainText);
    auto *labelRow = new QHBoxLayout;
    labelRow->addStretch();
    labelRow->addWidget(label);
    labelRow->addStretch();

    // Two buttons of 118 pixels take 236 of the 330 pixels, which leaves 94 for margins and
    // spacing.
    auto *ensure = new ASPubutton(118, 25, QStringLiteral("确定"), QStringLiteral("ASTipEnsureBtn"), mainFrame);
    auto *cancel = new ASPubutton(118, 25, QStringLiteral("取消"), QStringLiteral("ASTipCancleBtn"), mainFrame);
    connect(ensure, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(ensure);
    buttonRow->addWidget(cancel);

    auto *frameLayout = new QVBoxLayout(mainFrame);
    // The stretch of 1 gives spare height to the text row, keeping the buttons at the bottom.
    frameLayout->addLayout(labelRow, 1);
    frameLayout->addLayout(buttonRow, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mainFrame);
}
