#pragma once

// The item data roles every chat list model answers and every delegate reads.
// Numbers are fixed: models, delegates and the contacts table's column map
// all rely on them.

#include <Qt>

namespace Imx {

enum ItemRole : int {
    CellValueRole = Qt::UserRole + 2,
    RowRole = Qt::UserRole + 101,
    UnreadCountRole,
    CheckedRole,
    HeadIconRole,
    UnservedRole361, // no model answers it; a column mapped to it shows only its delegate
    DisplayNameRole,
    UidRole,
    LastMsgRole,
    MsgTimeRole,
    MsgDirectionRole,
    RoleCodeRole,
    AssetsRole,
    RealAssetsRole,
    SharesAgeRole,
    AgeRole,
    FirstChatTimeRole,
    LastChatTimeRole,
    DashRole,
    OnlineRole,
    TagCheckedRole,
    UnusedRole377,
    TagNameRole,
    ProductNameRole,
    GroupTextRole,
    ProductIdRole,
    CustomerUidRole,
    CurrentUidRole,
    CurrentRoleCodeRole,
};

static_assert(Qt::UserRole + 101 == 357, "the role numbers are shared with stored column maps");
static_assert(CellValueRole == 258, "cell value role");
static_assert(RowRole == 357 && HeadIconRole == 360 && DisplayNameRole == 362, "role numbers");
static_assert(DashRole == 374 && OnlineRole == 375 && TagNameRole == 378, "role numbers");
static_assert(CurrentRoleCodeRole == 384, "the last role is 384");

} // namespace Imx
