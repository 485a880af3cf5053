#pragma once

#include "vorncore_global.h"

#include <QtGlobal>

class QNetworkReply;

// True when a reply that the network layer calls complete carries fewer body
// bytes than its Content-Length announced: Qt 5 can report a body that the
// server cut short (connection closed early) as a success.
// bodyBytes: every body byte of the reply, read or still available.
VORNCORE_EXPORT bool replyBodyTruncated(const QNetworkReply *reply, qint64 bodyBytes);
