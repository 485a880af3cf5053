/*
 * Declares the label that paints the items and reports presses on them. It keeps the item texts
 * and the current choice but offers no public way to change the list; IndMenuMaster does that as a
 * friend.
 */
#pragma once

#include "vornbasecontrol_global.h"

#include <QColor>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>

class VORNBASECONTROL_EXPORT IndItem : public QLabel
{
    Q_OBJECT
public:
    explicit IndItem(QWidget *parent = nullptr);

    void init();
    void setCurrentItem(const QString &text, bool silent);
    QString currentItem() const;
    void updatePosition();

    QColor norClr() const;
    QColor selClr() const;
    QColor borderClr() const;
    void setNorClr(const QColor &clr);
    void setSelClr(const QColor &clr);
    void setBorderClr(const QColor &clr);

    static const QStringList &moreLabels();

signals:
    // Kind 0 reports an item and its index; kind 1 reports the "more" label with the index of the
    // first hidden item. globalPos is the slot's bottom right corner.
    void signalTextClicked(int kind, int index, const QString &text, const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Writes m_items and the selection fields directly, so renaming or reinterpreting them affects
    // that class too.
    friend class IndMenuMaster;

    // The index of the item under pos, or a negative mark for the more
    // label or for nothing; menuPos is the global corner of the slot hit.
    int flagsFromPosition(const QPoint &pos, QPoint &menuPos);
    int fittingSlotOf(const QString &text, QRect &slot) const;
    int reservedWidth(const QFontMetrics &fm) const;
    bool fits(int x, int w, int available) const;

    QPoint m_pressPos;
    QString m_pressedText;
    QString m_current;
    bool m_resized = false;
    bool m_drawn = true;
    // Set when the program picks an item, and cleared once a paint reaches it.
    bool m_pending = false;
    bool m_silent = true;
    QVector<QString> m_items;
    QColor m_selClr;
    QColor m_norClr;
    QColor m_borderClr;
};
