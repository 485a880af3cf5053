/*
 * Gives windows a path, a stock code and access to one shared message bus. Outgoing calls turn a
 * target and its parameters into "name?key=value" text with createMsg and pass it to the bus, and
 * parseMsg splits such text again. An object is reachable by path after attachMessageBus or
 * setOwner has registered it, and its destructor removes the registration. The bus exists from
 * static initialisation until unInit, after which the bus calls here do nothing or return -1.
 */
#include "vornobject.h"

#include "busregistry.h"
#include "internalmsgobj.h"
#include "urlparameter/urlparameter.h"
#include "urlparameter/urlutil.h"

#include <QMetaType>

#include <limits>
#include <string>


QString VornObject::globalStockCode = QStringLiteral("sh600000");
InternalMsgObj *VornObject::m_sMsgBus = new InternalMsgObj();
VornStyles *VornObject::m_vornStyles = nullptr;
StockQuoteListParam VornObject::m_stockDetailParam;

namespace {

const QString kBroadcastName = QStringLiteral("broadcast");
const QString kOwnerSeparator = QStringLiteral("//");

} // namespace

VornObject::VornObject(QString path)
    : m_reserved(std::numeric_limits<int>::max())
    , m_path(std::move(path))
{
}

// Copies the path but not the registration, so the bus does not know the copy until it is attached
// itself.
VornObject::VornObject(const VornObject &other)
    : m_stockCode(other.m_stockCode)
    , m_reserved(other.m_reserved)
    , m_owner(other.m_owner)
    , m_path(other.m_path)
{
}

// The four fields only: this object keeps its own registrations.
VornObject &VornObject::operator=(const VornObject &other)
{
    m_stockCode = other.m_stockCode;
    m_reserved = other.m_reserved;
    m_owner = other.m_owner;
    m_path = other.m_path;
    return *this;
}

VornObject::~VornObject()
{
    // Every bus that names this object forgets it, whichever holds its slot:
    // a registration left behind would call the freed object.
    BusRegistry::detachEverywhere(this, m_sMsgBus);
    // The check covers objects that outlive unInit, when the shared bus is already gone.
    if (m_sMsgBus)
        m_sMsgBus->detach(this);
}

void VornObject::onMessage(const QString &, const std::map<QString, QString> &)
{
}

// The default declines the request by returning false and leaves the answer untouched.
bool VornObject::onProcessGetMessage(const QString &, std::map<QString, QString> &, Any &)
{
    return false;
}

void VornObject::setStockCode(const QString &code)
{
    // Stored before the hook runs, so an OnStockCodeChange override already reads the new code.
    // The hook runs even when the code is unchanged.
    m_stockCode = code;
    OnStockCodeChange();
}

void VornObject::afterActive()
{
}

void VornObject::afterDeactive()
{
}

// Treats network readiness as activation, so overrides of the two hooks also run when the
// connection state is reported.
void VornObject::onNetIoReady(bool ready)
{
    if (ready)
        afterActive();
    else
        afterDeactive();
}

void VornObject::OnStockCodeChange()
{
}

void VornObject::sendMessage(const QString &target, const std::map<QString, QString> &params, bool record)
{
    if (m_sMsgBus)
        m_sMsgBus->sendMessage(m_path, createMsg(target, params), record);
}

void VornObject::getMessage(const QString &target, const std::map<QString, QString> &params, Any &answer)
{
    if (m_sMsgBus)
        m_sMsgBus->getMessage(createMsg(target, params), answer);
}

void VornObject::broadcastMessage(const std::map<QString, QString> &params)
{
    // Passes this object rather than its path, unlike sendMessage, so the bus can tell which
    // object is broadcasting.
    if (m_sMsgBus)
        m_sMsgBus->broadcast(this, createMsg(kBroadcastName, params));
}

void VornObject::setDefaultMsg(const QString &target, const std::map<QString, QString> &params)
{
    if (m_sMsgBus)
        m_sMsgBus->setCurrent(m_path, createMsg(target, params));
}

void VornObject::attachMessageBus(bool force)
{
    if (!m_sMsgBus || m_path.isEmpty())
        return;
    // An object without an owner still has its bare, unprefixed path, so it is registered under
    // that path just when the caller forces it.
    if (m_owner || force)
        m_sMsgBus->attach(m_path, this);
}

void VornObject::detachMessageBus()
{
    if (m_sMsgBus)
        m_sMsgBus->detach(this);
}

// Places this object below its owner and registers it at once: path "list" under owner path "main"
// becomes "main//list". The owner's path is read now, so the owner needs its final path first. A
// null owner clears the link but leaves the path and any registration alone.
void VornObject::setOwner(VornObject *owner)
{
    m_owner = owner;
    if (!owner || m_path.isEmpty())
        return;
    m_path = owner->getPath() + kOwnerSeparator + m_path;
    if (m_sMsgBus)
        m_sMsgBus->attach(m_path, this);
}

int VornObject::getGlobalPageId() const
{
    // -1 stands for no bus, so callers should not take it for a page.
    return m_sMsgBus ? m_sMsgBus->globalPageId() : -1;
}

void VornObject::setGlobalPageId(int id)
{
    if (m_sMsgBus)
        m_sMsgBus->setGlobalPageId(id);
}

int VornObject::getGlobalChildPageId() const
{
    return m_sMsgBus ? m_sMsgBus->globalChildPageId() : -1;
}

void VornObject::setGlobalChildPageId(int id)
{
    if (m_sMsgBus)
        m_sMsgBus->setGlobalChildPageId(id);
}

void VornObject::MsgBack()
{
    if (m_sMsgBus)
        m_sMsgBus->msgBack();
}

void VornObject::clearHistoryMsgList()
{
    if (m_sMsgBus)
        m_sMsgBus->clearHistory();
}

// Parameters are added in the map's key order, so equal maps are added in the same sequence
// whatever order they were filled in.
QString VornObject::createMsg(const QString &name, const std::map<QString, QString> &params)
{
    CUrlParameter query(std::string(), false, false);
    for (const auto &pair : params)
        query.setString(pair.first.toUtf8().toStdString(), pair.second.toUtf8().toStdString());
    return name + QLatin1Char('?') + QString::fromStdString(query.getUrlParameter());
}

// Splits at the first '?'. For "page?a=1&b&a=2" the name is "page", a becomes "2" and b is empty.
// Text without '?' returns false and leaves name and params as they were.
bool VornObject::parseMsg(const QString &text, QString &name, std::map<QString, QString> &params)
{
    const QByteArray utf8 = text.toUtf8();
    const int mark = utf8.indexOf('?');
    if (mark < 0)
        return false;
    name = QString::fromUtf8(utf8.left(mark));

    // Applied piece by piece so that the later of two equal keys wins.
    CUrlParameter query(std::string(), true, false);
    for (const QByteArray &piece : utf8.mid(mark + 1).split('&')) {
        if (piece.isEmpty())
            continue;
        // Cutting at the first '=' keeps later ones in the value: "k=x=y" gives key "k" and value
        // "x=y".
        const int eq = piece.indexOf('=');
        const QByteArray key = eq < 0 ? piece : piece.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : piece.mid(eq + 1);
        // Decoding follows the split, so a '&' or '=' that appears through decoding stays part of
        // its key or value.
        query.setString(CUrlUtil::Decode(key.toStdString()), CUrlUtil::Decode(value.toStdString()));
    }
    for (const auto &pair : query) {
        // emplace does not overwrite, so a key the caller already had in params keeps its old
        // value.
        params.emplace(QString::fromUtf8(pair.first.data(), static_cast<int>(pair.first.size())),
                       QString::fromUtf8(pair.second.data(), static_cast<int>(pair.second.size())));
    }
    return true;
}

// Registers the map type under this name so that it can be carried in queued signals; call it
// before relying on that.
void VornObject::init()
{
    qRegisterMetaType<VornMsgParams>("std::map<QString,QString>");
}

void VornObject::unInit()
{
    delete m_sMsgBus;
    // Cleared so that later calls, destructors included, see that the bus is gone instead of using
    // a deleted one.
    m_sMsgBus = nullptr;
}

void VornObject::setVornStyles(VornStyles *styles)
{
    m_vornStyles = styles;
}

VornStyles *VornObject::getVornStyles()
{
    return m_vornStyles;
}

void VornObject::setDetailStockListParam(const StockQuoteListParam &param)
{
    m_stockDetailParam = param;
}

StockQuoteListParam VornObject::getDetailStockListParam()
{
    return m_stockDetailParam;
}
