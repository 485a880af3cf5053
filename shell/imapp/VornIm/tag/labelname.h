#pragma once

#include <QString>

namespace Imx {

// A label's name: its longest length in characters, and what a refused name
// is told.
constexpr int kMaxLabelNameLength = 10;

inline QString tooLongLabelName()
{
    return QStringLiteral("标签名称不能超过%1个字！").arg(kMaxLabelNameLength);
}

} // namespace Imx
