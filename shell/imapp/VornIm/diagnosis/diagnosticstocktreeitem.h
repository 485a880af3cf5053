#pragma once

#include "vornim_global.h"
#include "records/useritem.h"

#include <QList>
#include <QString>

namespace Imx {

// One node of the diagnosis tree: a product group or one of its customers.
struct DiagnosticstockItemData
{
    UserItem item;
    quint32 productId = 0xFFFFFFFFu;
    QString productName;
    QString groupName;
    bool isCustomer = false;
};

// Owns its children; deleting a node deletes its subtree.
class VORNIM_EXPORT DiagnosticstockTreeItem
{
public:
    explicit DiagnosticstockTreeItem(const DiagnosticstockItemData &data, DiagnosticstockTreeItem *parent = nullptr);
    ~DiagnosticstockTreeItem();

    DiagnosticstockTreeItem(const DiagnosticstockTreeItem &) = delete;
    DiagnosticstockTreeItem &operator=(const DiagnosticstockTreeItem &) = delete;

    void appendChild(DiagnosticstockTreeItem *child);
    DiagnosticstockTreeItem *child(int row) const;
    int childCount() const;
    // Position in the parent's children; 0 without parent, -1 when not found.
    int row() const;
    DiagnosticstockTreeItem *parentItem() const { return m_parent; }
    void removeChild(DiagnosticstockTreeItem *child);
    void clearChildren();

    DiagnosticstockItemData data() const { return m_data; }
    const DiagnosticstockItemData &dataRef() const { return m_data; }
    void setData(const DiagnosticstockItemData &data) { m_data = data; }

private:
    QList<DiagnosticstockTreeItem *> m_children;
    DiagnosticstockTreeItem *m_parent;
    DiagnosticstockItemData m_data;
};

} // namespace Imx
