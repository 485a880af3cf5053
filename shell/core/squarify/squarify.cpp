/*
 * Fills a rectangle with one smaller rectangle per usable weight. squarifyMath drops unusable
 * weights, optionally scales the rest so that their sum equals the rectangle's area, and hands
 * them to squarify. That loop grows a row while calcWHrate reports a better worst shape;
 * layoutRects then places the row and cuts its strip off m_freeRect, against which the next row is
 * measured.
 */
#include "squarify/squarify.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool isUsableWeight(double value)
{
    return std::isfinite(value) && value > 0.0 && value != std::numeric_limits<double>::max();
}

bool hasArea(const QRectF &rect)
{
    // Written so that NaN sizes count as no area.
    return rect.width() > 0.0 && rect.height() > 0.0;
}

double sumOf(const QVector<SquarifyInputItem> &row)
{
    double sum = 0.0;
    for (const auto &item : row)
        sum += item.value;
    return sum;
}

QVector<SquarifyInputItem> usableItems(const QVector<SquarifyInputItem> &items)
{
    QVector<SquarifyInputItem> kept;
    kept.reserve(items.size());
    for (const auto &item : items) {
        if (isUsableWeight(item.value))
            kept.append(item);
    }
    return kept;
}

} // namespace

QVector<SquarifyOutputItem> Squarify::squarifyMath(QRectF rect, const QVector<SquarifyInputItem> &items,
                                                   Callback callback, bool scale)
{
    m_callback = std::move(callback);
    // Zero, negative and non-finite weights would poison every later row.
    m_items = usableItems(items);

    if (scale && !m_items.isEmpty()) {
        const double factor = rect.width() * rect.height() / sumOf(m_items);
        for (auto &item : m_items)
            item.value *= factor;
        // Scaling can push a weight to zero or infinity, and a rectangle of zero area turns the
        // weights to zero, so the list is filtered again.
        m_items = usableItems(m_items);
    }

    m_layoutRect = rect;
    m_freeRect = rect;
    squarify(m_items, QVector<SquarifyInputItem>());
    return m_outputs;
}

// Each step either grows the row by the next item or lays the row out and
// starts a new one; run as a loop so long item lists cannot exhaust the stack.
void Squarify::squarify(const QVector<SquarifyInputItem> &remaining, const QVector<SquarifyInputItem> &row)
{
    QVector<SquarifyInputItem> current = row;
    int next = 0;
    // Without scale the weights are taken as areas; if they add up to more than the rectangle
    // holds, the free space runs out and the remaining items get no output.
    while (hasArea(m_freeRect)) {
        if (next == remaining.size()) {
            if (!current.isEmpty())
                layoutRects(current);
            return;
        }
        QVector<SquarifyInputItem> extended = current;
        extended.append(remaining.at(next));
        // In a 4 by 2 area with weights 4, 2, 2, the row {4} rates 1 and {4, 2} rates 4.5, so {4}
        // is laid out alone. A tie also closes the row, as the comparison is strict.
        if (calcWHrate(current) > calcWHrate(extended)) {
            current = std::move(extended);
            ++next;
        } else {
            layoutRects(current);
            current.clear();
        }
    }
}

double Squarify::calcWHrate(const QVector<SquarifyInputItem> &row) const
{
    if (row.isEmpty())
        return std::numeric_limits<double>::max();
    const double shortSide = std::min(m_freeRect.width(), m_freeRect.height());
    const double thickness = sumOf(row) / shortSide;
    double worst = 0.0;
    for (const auto &item : row) {
        const double length = item.value / thickness;
        worst = std::max(worst, std::max(thickness / length, length / thickness));
    }
    return worst;
}

void Squarify::layoutRects(const QVector<SquarifyInputItem> &row)
{
    if (row.isEmpty()) {
        // Reached when even a single item does not rate better than an empty row. Clearing the
        // free area ends the loop in squarify, which would otherwise repeat this step forever.
        m_freeRect = QRectF(0, 0, 0, 0);
        return;
    }
    const bool across = m_freeRect.width() > m_freeRect.height();
    const double shortSide = across ? m_freeRect.height() : m_freeRect.width();
    const double thickness = sumOf(row) / shortSide;

    double cursor = across ? m_freeRect.top() : m_freeRect.right();
    // Goes from the last item to the first: a column fills from the top down and a strip from
    // right to left, so the row's first item ends up at the bottom or at the left. Outputs and
    // callbacks follow this order, so match them by data, not by index.
    for (auto it = row.crbegin(); it != row.crend(); ++it) {
        const double length = it->value / thickness;
        QRectF rect;
        if (across) {
            rect = QRectF(m_freeRect.left(), cursor, thickness, length);
            cursor += length;
        } else {
            cursor -= length;
            rect = QRectF(cursor, m_freeRect.top(), length, thickness);
        }

        if (rect.left() < m_layoutRect.left())
            rect.setLeft(m_layoutRect.left());
        if (rect.right() > m_layoutRect.right())
            rect.setWidth(m_layoutRect.right() - rect.left());
        if (rect.top() < m_layoutRect.top())
            rect.setTop(m_layoutRect.top());
        if (rect.bottom() > m_layoutRect.bottom())
            rect.setHeight(m_layoutRect.bottom() - rect.top());
        // Rounding can leave a sliver item just outside the layout; it gets no area, not a negative one.
        rect.setWidth(std::max(rect.width(), 0.0));
        rect.setHeight(std::max(rect.height(), 0.0));

        m_outputs.append(SquarifyOutputItem{it->data, rect});
        if (m_callback)
            m_callback(rect, it->data);
    }

    if (across) {
        // setLeft and setTop keep the opposite edge in place, so the free area shrinks by the
        // thickness of the row.
        m_freeRect.setLeft(m_freeRect.left() + thickness);
    } else {
        m_freeRect.setTop(m_freeRect.top() + thickness);
    }
}
