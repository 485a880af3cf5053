/*
 * Push button with a drop-down arrow, whose text and background colours for the normal and checked
 * states are Qt properties, so a style sheet can set them through qproperty.
 */
#pragma once

#include "vornbasecontrol_global.h"

#include <QColor>
#include <QPushButton>

class VORNBASECONTROL_EXPORT MoreButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QColor normalText_ READ getnormalText WRITE setnormalText)
    Q_PROPERTY(QColor checkText_ READ getcheckText WRITE setcheckText)
    Q_PROPERTY(QColor normalBk_ READ getnormalBk WRITE setnormalBk)
    Q_PROPERTY(QColor checkBk_ READ getcheckBk WRITE setcheckBk)
public:
    explicit MoreButton(const QString &text = QString(), QWidget *parent = nullptr);

    /* Hides the base setText, which is not virtual: call it on a MoreButton, or the painted text
       stays as it was. */
    void setText(const QString &text);
    QString text() const;

    /* The colour setters only store the value; it shows at the next repaint. */
    void setnormalText(const QColor &clr);
    void setcheckText(const QColor &clr);
    void setnormalBk(const QColor &clr);
    void setcheckBk(const QColor &clr);
    QColor getnormalText() const;
    QColor getcheckText() const;
    QColor getnormalBk() const;
    QColor getcheckBk() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_textLeftOffset = 8;
    QColor m_normalText = Qt::red;
    QColor m_checkText = Qt::blue;
    QColor m_normalBk = Qt::yellow;
    QColor m_checkBk = Qt::green;
};
