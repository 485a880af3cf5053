#pragma once

// For tests that log in through the program's own classes in the test
// process: the quote peer started, its key the one signatures are checked
// with, and the application folder's cfg/server.json pointed at it.
// Header-only; include with ${PROJECT_SOURCE_DIR}/tests/helpers and
// ${PROJECT_SOURCE_DIR}/tests/peers on the path, linking VornDataLayer.

#include "programfolder.h"
#include "quotepeerprocess.h"
#include "clientsocket/rsasignature.h"

#include <QDir>
#include <QString>

// Empty when all is set; else what failed.
inline QString startPeerForAppDir(QuotePeerProcess &peer, const QString &appDir)
{
    if (!peer.start())
        return QStringLiteral("quote peer: ") + peer.errorString();
    RSASignature::setServerPublicKey(peer.publicKeyPem());
    if (!QDir(appDir).mkpath(QStringLiteral("cfg")))
        return QStringLiteral("no cfg folder in ") + appDir;
    if (!pointServerAt(appDir + QStringLiteral("/cfg/server.json"), peer.port()))
        return QStringLiteral("cfg/server.json not written in ") + appDir;
    return {};
}
