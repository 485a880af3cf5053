#pragma once

#include <QString>

namespace httpclient {

// The URL as it may be written to a log: no user information, no fragment,
// and the query reduced to its keys.
QString urlForLog(const QString &url);

} // namespace httpclient
