#pragma once

#include "vorncore_global.h"

#include <QByteArray>
#include <QNetworkReply>

// A reply that keeps what it received for its reader and hands all of it
// over at once, and that can refuse an answer declaring a longer body
// before reading any of it (libcurl's reply; ReplySizeLimit asks for both).
class VORNCORE_EXPORT HeldReply : public QNetworkReply
{
    Q_OBJECT
public:
    using QNetworkReply::QNetworkReply;

    // All the reply holds, handed over without a copy (what read() would
    // give of it).
    virtual QByteArray takeHeld() = 0;
    // The limit of a ReplySizeLimit on this reply.
    virtual void setMaxDeclaredLength(qint64 bytes) = 0;
};
