/*
 * Declares a layout that holds its items in one list and overrides the QLayout item interface, so
 * that Qt can size it, place it and take items from it. Margin and spacings are given at
 * construction, each defaulting to -1.
 */
#pragma once

#include "vornbasecontrol_global.h"

#include <QLayout>
#include <QList>
#include <QStyle>

class VORNBASECONTROL_EXPORT QFlowLayout : public QLayout
{
public:
    explicit QFlowLayout(QWidget *parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
    explicit QFlowLayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
    ~QFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    void addItems(const QList<QLayoutItem *> &items, bool relayout);
    void remove(QLayoutItem *item, bool relayout);
    void removeItems(const QList<QLayoutItem *> &items, bool relayout);
    void removeAll(bool relayout);

    int horizontalSpacing() const;
    int verticalSpacing() const;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    /* By QLayout's contract the caller owns the item it gets back, and the items after it move
       down by one index. */
    QLayoutItem *takeAt(int index) override;

private:
    int doLayout(const QRect &rect, bool testOnly) const;
    int smartSpacing(QStyle::PixelMetric pm) const;

    QList<QLayoutItem *> m_itemList;
    int m_hSpace = -1;
    int m_vSpace = -1;
};
