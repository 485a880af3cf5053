#pragma once

#include "vornim_global.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPixmap>

namespace Imx {

// Heading of the customer chat page: logo, product name and the firm's
// customer-service telephone number, all painted.
class VORNIM_EXPORT KesLeftTitleBar : public QFrame
{
    Q_OBJECT

public:
    explicit KesLeftTitleBar(QWidget *parent = nullptr);

    QString telephone() const { return m_telephone; }
    QString productName() const { return m_productName; }
    // Where the telephone text starts, for the current width.
    int telephoneX() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_logo;
    QPixmap m_phoneIcon;
    QString m_productName;
    QString m_telephone;
    QFont m_font;
};

// The diagnosis conversation's page until the customer has seen a diagnosis
// history: one centred line of text on white.
class VORNIM_EXPORT KesZGTipsFrame : public QLabel
{
    Q_OBJECT

public:
    explicit KesZGTipsFrame(QWidget *parent = nullptr);

    static QString hintText();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont m_font;
};

} // namespace Imx
