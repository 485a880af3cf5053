#pragma once

#include <QString>
#include <Qt>

namespace Imx {

// One column of a contact table: the role painted (also the sort key), the
// header title, width in pixels, whether a header click may sort, and the
// alignment of header and cells.
struct TabColumnInfo
{
    int role = -1;
    QString title;
    float width = 100;
    int sortable = 1;
    int alignment = Qt::AlignCenter;
};

inline TabColumnInfo tabColumn(int role, const QString &title, float width, int sortable)
{
    TabColumnInfo column;
    column.role = role;
    column.title = title;
    column.width = width;
    column.sortable = sortable;
    return column;
}

} // namespace Imx
