#pragma once

#include "vorncore_global.h"

#include <QRectF>
#include <QVariant>
#include <QVector>

#include <functional>
#include <limits>

struct VORNCORE_EXPORT SquarifyInputItem
{
    double value = std::numeric_limits<double>::max();
    QVariant data;
};

struct VORNCORE_EXPORT SquarifyOutputItem
{
    QVariant data;
    QRectF rect = QRectF(0, 0, 0, 0);
};

// Squarified treemap: one rectangle per item, its area proportional to the
// item's weight, items kept in the order given (pass them largest first).
// Items whose weight is not a positive finite number, or still holds the
// not-set mark, get no rectangle.
// One object is used by one thread at a time.
class VORNCORE_EXPORT Squarify
{
public:
    using Callback = std::function<void(const QRectF &, const QVariant &)>;

    Squarify() = default;
    Squarify(const Squarify &other) = default;
    Squarify &operator=(const Squarify &other) = default;
    ~Squarify() = default;

    // The callback sees each rectangle as it is placed. Outputs of earlier
    // calls on the same object stay in front of the new ones.
    QVector<SquarifyOutputItem> squarifyMath(QRectF rect, const QVector<SquarifyInputItem> &items,
                                             Callback callback, bool scale);

private:
    void squarify(const QVector<SquarifyInputItem> &remaining, const QVector<SquarifyInputItem> &row);
    double calcWHrate(const QVector<SquarifyInputItem> &row) const;
    void layoutRects(const QVector<SquarifyInputItem> &row);

    QRectF m_layoutRect = QRectF(0, 0, 0, 0);
    QVector<SquarifyInputItem> m_items;
    QRectF m_freeRect = QRectF(0, 0, 0, 0);
    QVector<SquarifyOutputItem> m_outputs;
    Callback m_callback;
};
