/*
 * Sample search source that makes up its rows from the length of the search text: a heading, then
 * one row for each character. It answers a text change at once, within the same call, and asks for
 * the results to be hidden on a double click or Enter.
 */
#include "testsource.h"

#include <QDebug>
#include <QPainter>

TestSource::TestSource(QObject *parent)
    : AbstractSearchSource(parent)
{
}

void TestSource::onSearchTextChanged(const QString &text)
{
    // Stored before the signal, since a receiver may read rowCount straight away.
    m_text = text;
    emit sigResultReady(this);
}

int TestSource::rowCount()
{
    // "abc" gives 4 rows, an empty text the heading alone.
    return m_text.length() + 1;
}

int TestSource::defaultSelectRow()
{
    // The first row below the heading.
    return 1;
}

int TestSource::columnCount(int row)
{
    return row == 0 ? 1 : 3;
}

QSize TestSource::columnSize(int, int column)
{
    constexpr auto kRowHeightPx = 20;
    switch (column) {
    case 0:
        return QSize(40, kRowHeightPx);
    case 1:
        return QSize(100, kRowHeightPx);
    default:
        return QSize(60, kRowHeightPx);
    }
}

void TestSource::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QRect rect = option.rect.adjusted(4, 2, -4, -2);
    painter->save();
    if (index.row() == 0) {
        painter->setPen(QColor(QStringLiteral("#4f9bff")));
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("测试"));
        painter->restore();
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(selected ? QColor(Qt::white) : QColor(QStringLiteral("#adadad")));
    // The heading takes row 0, so row 3 is numbered 2 and its middle cell reads 2-2.
    const int shownRow = index.row() - 1;
    switch (index.column()) {
    case 0:
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1-1").arg(shownRow));
        break;
    case 1:
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1-2").arg(shownRow));
        break;
    default:
        painter->drawText(rect, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1-3").arg(shownRow));
        break;
    }
    painter->restore();
}

void TestSource::rowEvent(int row, RowEvent event, const QVariant &)
{
    qDebug() << "111111111111111111111111111111111" << row << event;
    if (event == RowDoubleClick || event == RowEnter)
        emit sigHideResult();
}

bool TestSource::rowSelectable(int row)
{
    // The heading is the one row that cannot be picked.
    return row != 0;
}
