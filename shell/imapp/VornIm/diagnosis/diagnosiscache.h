#pragma once

// What the diagnosis tree reads from and writes to the chat cache, in one
// place. GUI thread only.

#include "records/innercustomer.h"

#include <QMap>
#include <QString>

class ResourceHelper;

namespace Imx {
namespace DiagnosisCache {

const QMap<quint64, InnerCustomer> &contacts();
QMap<quint64, int> pendingMap();
QMap<quint64, int> answeredMap();
QMap<quint64, int> diagnosisUnread();
void setDiagnosisUnread(quint64 uid, int count);
QString headIcon(quint64 uid, unsigned int kind);
ResourceHelper *resourceHelper();
void cancelDownload(unsigned int id);
// A failure box that does not block the caller.
void showFailure(const QString &prefix, int code, const QString &message);

} // namespace DiagnosisCache
} // namespace Imx
