#include "diagnosis/diagnosiscache.h"

#include "datamgr/iminnerdatamgr.h"
#include "helpers/failurebox.h"
#include "helpers/imhelpers.h"

namespace Imx {
namespace DiagnosisCache {

const QMap<quint64, InnerCustomer> &contacts()
{
    return ImInnerDataMgr::instance()->getMailListMap();
}

QMap<quint64, int> pendingMap()
{
    return ImInnerDataMgr::instance()->getUnDiagnosticstockUserMap();
}

QMap<quint64, int> answeredMap()
{
    return ImInnerDataMgr::instance()->getDiagnosticstockUserMap();
}

QMap<quint64, int> diagnosisUnread()
{
    return ImInnerDataMgr::instance()->getDagnosticUnReadedMap();
}

void setDiagnosisUnread(quint64 uid, int count)
{
    ImInnerDataMgr::instance()->setDagnosticUnReaded(uid, count);
}

QString headIcon(quint64 uid, unsigned int kind)
{
    return ImInnerDataMgr::instance()->getUserHeadIcon(qint64(uid), kind);
}

ResourceHelper *resourceHelper()
{
    return ImInnerDataMgr::instance()->getResourceHelper();
}

void cancelDownload(unsigned int id)
{
    ImInnerDataMgr::instance()->cancle(id);
}

void showFailure(const QString &prefix, int code, const QString &message)
{
    FailureBox::show(nullptr, QStringLiteral("系统提示"), prefix + getRetCodeText(code, message));
}

} // namespace DiagnosisCache
} // namespace Imx
