/*
 * Declares a push button that paints its own text with an image and a colour chosen by its state.
 * Images and colours can be set as a group, one at a time or as Qt properties. Its toggling goes
 * through the Ex members, as the checked state inherited from QPushButton is separate.
 */
#pragma once

#include "vornbasecontrol_global.h"

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPushButton>

/* The property names include the m_ prefix, so code or a style sheet that sets one by name must
   use that spelling. */
class VORNBASECONTROL_EXPORT PushButtonWithImgText : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QImage m_disableImg READ getdisableImg WRITE setdisableImg)
    Q_PROPERTY(QImage m_normalImg READ getnormalImg WRITE setnormalImg)
    Q_PROPERTY(QImage m_hoverImg READ gethoverImg WRITE sethoverImg)
    Q_PROPERTY(QImage m_clickedImg READ getclickedImg WRITE setclickedImg)
    Q_PROPERTY(QColor m_disableClr READ getdisableClr WRITE setdisableClr)
    Q_PROPERTY(QColor m_normalClr READ getnormalClrClr WRITE setnormalClrClr)
    Q_PROPERTY(QColor m_hoverClr READ gethoverClr WRITE sethoverClr)
    Q_PROPERTY(QColor m_clickedClr READ getclickedClr WRITE setclickedClr)
public:
    /* Where the image goes relative to the text. Only ImgRight shortens text that does not fit. */
    enum ImgPosition {
        ImgLeft = 0,
        ImgRight = 1,
        ImgOverlay = 2,
    };

    explicit PushButtonWithImgText(QWidget *parent = nullptr);

    void setTextEx(const QString &text);
    QString textEx() const;
    void setTextAlign(int align);
    void setTextImgInterval(int interval);
    void setTextImgPos(ImgPosition pos);
    /* Offsets added to the edges of the button's rectangle: positive left and top values shrink
       the content area, while right and bottom need negative ones. */
    void setMargin(const QMargins &margins);

    void setImg(const QImage &disable, const QImage &normal, const QImage &hover, const QImage &clicked);
    void setClr(const QColor &disable, const QColor &normal, const QColor &hover, const QColor &clicked);

    void setdisableImg(const QImage &img);
    void setnormalImg(const QImage &img);
    void sethoverImg(const QImage &img);
    void setclickedImg(const QImage &img);
    QImage getdisableImg() const;
    QImage getnormalImg() const;
    QImage gethoverImg() const;
    QImage getclickedImg() const;

    void setdisableClr(const QColor &clr);
    void setnormalClrClr(const QColor &clr);
    void sethoverClr(const QColor &clr);
    void setclickedClr(const QColor &clr);
    QColor getdisableClr() const;
    QColor getnormalClrClr() const;
    QColor gethoverClr() const;
    QColor getclickedClr() const;

    void setCheckableEx(bool checkable);
    void setCheckedEx(bool checked);
    bool isCheckedEx() const;

signals:
    /* Carries the checked flag just after a mouse press flipped it; setCheckedEx does not emit it. */
    void clickedEx(bool bChecked);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_text;
    /* Pixels; plays no part under ImgOverlay. */
    int m_interval = 10;
    int m_textAlign = Qt::AlignCenter;
    QMargins m_margins;
    /* What the last paint chose, kept between paints so that a state without an image can reuse
       it. */
    QImage m_curImg;
    QImage m_disableImg;
    QImage m_normalImg;
    QImage m_hoverImg;
    QImage m_clickedImg;
    QColor m_curClr;
    QColor m_disableClr;
    QColor m_normalClr;
    QColor m_hoverClr;
    QColor m_clickedClr;
    /* When false, the release clears m_checkedEx again. */
    bool m_checkableEx = false;
    bool m_hover = false;
    bool m_checkedEx = false;
    ImgPosition m_imgPos = ImgLeft;
};
