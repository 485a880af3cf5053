/*
 * Declares a push button that shows a caption of its own and reports a press through
 * signalClicked, with a global position at which a pop-up can open. Whoever opens the pop-up must
 * call slotMenuVisible(false) when it closes, or the active colours stay.
 */
#pragma once

#include "vornbasecontrol_global.h"

#include <QColor>
#include <QFont>
#include <QPushButton>

// The face of a date picker: icon, text and a down arrow; a press asks for the
// pop-up instead of clicking.
class VORNBASECONTROL_EXPORT CalandarButton : public QPushButton
{
    Q_OBJECT

public:
    CalandarButton(const QString &text, bool alignRight, const QString &arrowImage, const QString &icon,
                   QWidget *parent = nullptr);

    void setStrText(const QString &text);
    // QPushButton::text() does not return this caption.
    QString strText() const { return m_text; }
    void setMargin(int left, int spacing);
    QColor getTextClr() const { return m_textColor; }
    // Stores the colour without calling update(), so it shows at the next paint.
    void setTextClr(const QColor &color) { m_textColor = color; }
    QColor dateArrowSelClr() const { return m_arrowSelColor; }
    void setdateArrowSelClr(const QColor &color) { m_arrowSelColor = color; }
    bool isMenuVisible() const { return m_menuVisible; }

signals:
    void signalClicked(const QPoint &globalPos);

public slots:
    void slotMenuVisible(bool visible);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_textColor{QStringLiteral("#adadad")};
    QColor m_arrowSelColor{QStringLiteral("#4f9bff")};
    QFont m_font;
    bool m_alignRight = true;
    QString m_text;
    QString m_iconPath;
    QString m_arrowImage;
    bool m_menuVisible = false;
    int m_spacing = 8;
    int m_leftMargin = 8;
};
