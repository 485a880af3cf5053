#include "diagnosis/diagnosticstocktreeitem.h"

namespace Imx {

DiagnosticstockTreeItem::DiagnosticstockTreeItem(const DiagnosticstockItemData &data, DiagnosticstockTreeItem *parent)
    : m_parent(parent)
    , m_data(data)
{
}

DiagnosticstockTreeItem::~DiagnosticstockTreeItem()
{
    clearChildren();
}

void DiagnosticstockTreeItem::appendChild(DiagnosticstockTreeItem *child)
{
    if (!child)
        return;
    child->m_parent = this;
    m_children.append(child);
}

DiagnosticstockTreeItem *DiagnosticstockTreeItem::child(int row) const
{
    return row >= 0 && row < m_children.size() ? m_children.at(row) : nullptr;
}

int DiagnosticstockTreeItem::childCount() const
{
    return m_children.size();
}

int DiagnosticstockTreeItem::row() const
{
    if (!m_parent)
        return 0;
    return m_parent->m_children.indexOf(const_cast<DiagnosticstockTreeItem *>(this));
}

void DiagnosticstockTreeItem::removeChild(DiagnosticstockTreeItem *child)
{
    if (m_children.removeOne(child))
        delete child;
}

void DiagnosticstockTreeItem::clearChildren()
{
    const QList<DiagnosticstockTreeItem *> children = m_children;
    m_children.clear();
    qDeleteAll(children);
}

} // namespace Imx
