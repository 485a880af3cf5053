/*
 * Draws a button's text and image on top of what QPushButton paints. The setters store values
 * without asking for a repaint, so a change shows at the next paint. Mouse events keep a hover
 * flag and a checked flag of the class's own; paintEvent turns them and the enabled state into one
 * image and colour, then lays out both rectangles. A press flips the checked flag and emits
 * clickedEx; the release undoes the flag unless the button was made checkable.
 */
#include "pushbuttonwithimgtext.h"

#include <QPainter>

PushButtonWithImgText::PushButtonWithImgText(QWidget *parent)
    : QPushButton(parent)
{
}

// Kept apart from QPushButton's own text, which the base class would paint underneath.
void PushButtonWithImgText::setTextEx(const QString &text) { m_text = text; }
QString PushButtonWithImgText::textEx() const { return m_text; }
void PushButtonWithImgText::setTextAlign(int align) { m_textAlign = align; }
void PushButtonWithImgText::setTextImgInterval(int interval) { m_interval = interval; }
void PushButtonWithImgText::setTextImgPos(ImgPosition pos) { m_imgPos = pos; }
void PushButtonWithImgText::setMargin(const QMargins &margins) { m_margins = margins; }

void PushButtonWithImgText::setImg(const QImage &disable, const QImage &normal, const QImage &hover, const QImage &clicked)
{
    m_disableImg = disable;
    m_normalImg = normal;
    m_hoverImg = hover;
    m_clickedImg = clicked;
}

void PushButtonWithImgText::setClr(const QColor &disable, const QColor &normal, const QColor &hover, const QColor &clicked)
{
    m_disableClr = disable;
    m_normalClr = normal;
    m_hoverClr = hover;
    m_clickedClr = clicked;
}

void PushButtonWithImgText::setdisableImg(const QImage &img) { m_disableImg = img; }
void PushButtonWithImgText::setnormalImg(const QImage &img) { m_normalImg = img; }
void PushButtonWithImgText::sethoverImg(const QImage &img) { m_hoverImg = img; }
void PushButtonWithImgText::setclickedImg(const QImage &img) { m_clickedImg = img; }
QImage PushButtonWithImgText::getdisableImg() const { return m_disableImg; }
QImage PushButtonWithImgText::getnormalImg() const { return m_normalImg; }
QImage PushButtonWithImgText::gethoverImg() const { return m_hoverImg; }
QImage PushButtonWithImgText::getclickedImg() const { return m_clickedImg; }

void PushButtonWithImgText::setdisableClr(const QColor &clr) { m_disableClr = clr; }
void PushButtonWithImgText::setnormalClrClr(const QColor &clr) { m_normalClr = clr; }
void PushButtonWithImgText::sethoverClr(const QColor &clr) { m_hoverClr = clr; }
void PushButtonWithImgText::setclickedClr(const QColor &clr) { m_clickedClr = clr; }
QColor PushButtonWithImgText::getdisableClr() const { return m_disableClr; }
QColor PushButtonWithImgText::getnormalClrClr() const { return m_normalClr; }
QColor PushButtonWithImgText::gethoverClr() const { return m_hoverClr; }
QColor PushButtonWithImgText::getclickedClr() const { return m_clickedClr; }

void PushButtonWithImgText::setCheckableEx(bool checkable) { m_checkableEx = checkable; }
void PushButtonWithImgText::setCheckedEx(bool checked) { m_checkedEx = checked; }
bool PushButtonWithImgText::isCheckedEx() const { return m_checkedEx; }

void PushButtonWithImgText::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);

    // Disabled outranks hover, and hover outranks checked: a checked button under the pointer
    // shows its hover look.
    const QImage *stateImg = &m_normalImg;
    const QColor *stateClr = &m_normalClr;
    if (!isEnabled()) {
        stateImg = &m_disableImg;
        stateClr = &m_disableClr;
    } else if (m_hover) {
        stateImg = &m_hoverImg;
        stateClr = &m_hoverClr;
    } else if (m_checkedEx) {
        stateImg = &m_clickedImg;
        stateClr = &m_clickedClr;
    }
    // A state without an image or a valid colour keeps what the last paint used.
    if (!stateImg->isNull())
        m_curImg = *stateImg;
    if (stateClr->isValid())
        m_curClr = *stateClr;
    // Applies when neither this state nor an earlier paint supplied a valid colour.
    if (!m_curClr.isValid())
        m_curClr = m_normalClr;
    if (m_curImg.isNull())
        m_curImg = m_normalImg;

    // Right and bottom margins are added like left and top, as the skins expect.
    const QRect content = rect().adjusted(m_margins.left(), m_margins.top(), m_margins.right(), m_margins.bottom());
    // With that sign, a right margin of -10 is what pulls the right edge in by 10 pixels. Under
    // ImgOverlay both rectangles keep the full content width.
    QRect textRect = content;
    QRect imgRect = content;
    QString shownText = m_text;
    const int imgWidth = m_curImg.width();
    if (m_imgPos == ImgLeft) {
        // A 16-pixel image at left 0 with an interval of 10 puts the start of the text at 0 + 16 +
        // 10 = 26.
        imgRect.setRight(imgRect.left() + imgWidth);
        textRect.setLeft(imgRect.right() + m_interval);
    } else if (m_imgPos == ImgRight) {
        // Content 100 wide, image 16 and interval 10 leave 100 - 26 = 74 for the text; longer text
        // ends in an ellipsis.
        const int available = textRect.width() - (m_interval + imgWidth);
        const QFontMetrics fm(font());
        if (fm.horizontalAdvance(m_text) > available)
            shownText = fm.elidedText(m_text, Qt::ElideRight, available);
        textRect.setRight(textRect.left() + available);
        imgRect.setLeft(textRect.right());
        imgRect.setRight(imgRect.left() + imgWidth);
    }
    // Centres a lower image: content 40 high and an image of 16 give a pad of 12 above and below.
    // A taller image keeps the content height, and drawImage scales it to that.
    if (m_curImg.height() < imgRect.height()) {
        const int pad = (imgRect.height() - m_curImg.height()) / 2;
        imgRect.setTop(imgRect.top() + pad);
        imgRect.setBottom(imgRect.bottom() - pad);
    }

    QPainter painter(this);
    // Without colours of its own the text takes the skin's button text
    // colour, never plain black on a dark skin.
    painter.setPen(m_curClr.isValid() ? m_curClr : palette().color(QPalette::ButtonText));
    painter.setFont(font());
    painter.drawText(textRect, m_textAlign, shownText);
    // Drawn after the text, so an overlaid image covers the text wherever it is opaque.
    if (!m_curImg.isNull())
        painter.drawImage(imgRect, m_curImg);
}

void PushButtonWithImgText::enterEvent(QEvent *event)
{
    QPushButton::enterEvent(event);
    if (isEnabled()) {
        m_hover = true;
        update();
    }
}

void PushButtonWithImgText::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    if (isEnabled()) {
        m_hover = false;
        update();
    }
}

void PushButtonWithImgText::mousePressEvent(QMouseEvent *event)
{
    QPushButton::mousePressEvent(event);
    // Cleared because hover outranks checked in paintEvent and would hide the checked look. The
    // hover look returns at the next enter event.
    m_hover = false;
    // Any mouse button toggles, and at the press, so clickedEx comes before QPushButton's own
    // clicked signal.
    m_checkedEx = !m_checkedEx;
    update();
    emit clickedEx(m_checkedEx);
}

void PushButtonWithImgText::mouseReleaseEvent(QMouseEvent *event)
{
    QPushButton::mouseReleaseEvent(event);
    // This reset emits nothing, so with ordinary clicks a button that is not checkable reports
    // true each time.
    if (!m_checkableEx && m_checkedEx) {
        m_checkedEx = false;
        update();
    }
}
