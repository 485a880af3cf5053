#pragma once

#include <QString>

namespace httpclient {

// The URL as it may be written to a log: no user information, no fragment,
// the query reduced to its keys, and on one line (VornLog::peerText).
QString urlForLog(const QString &url);

} // namespace httpclient
