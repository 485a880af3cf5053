/*
 * Converts between Pack_ records and their 20-byte wire header, and holds the process-wide
 * connection type that the constructor copies into each new record. The setter affects records
 * built afterwards, not existing ones.
 */
#include "pack.h"

#include <QtEndian>

#include <atomic>

namespace {

// Atomic so any thread may build a Pack_; relaxed order is enough because no other data is
// published with it.
std::atomic<quint8> g_connectType{1};

} // namespace

Pack_::Pack_()
    : connectType(PackFormat::quoteConnectType())
{
}

namespace PackFormat {

quint8 quoteConnectType()
{
    return g_connectType.load(std::memory_order_relaxed);
}

void setQuoteConnectType(quint8 type)
{
    g_connectType.store(type, std::memory_order_relaxed);
}

// The length argument is written and pack.length is ignored. A 5-byte body needs length 25, sent
// as 00 00 00 19.
void encodeHeader(const Pack_ &pack, quint32 length, char *out)
{
    qToBigEndian<quint32>(length, out);
    qToBigEndian<quint16>(pack.cmd, out + 4);
    out[6] = static_cast<char>(pack.flag);
    out[7] = static_cast<char>(pack.connectType);
    qToBigEndian<quint32>(pack.seq, out + 8);
    qToBigEndian<quint64>(pack.uid, out + 12);
}

QByteArray encodeHeader(const Pack_ &pack, quint32 length)
{
    QByteArray header(kHeaderSize, Qt::Uninitialized);
    encodeHeader(pack, length, header.data());
    return header;
}

void decodeHeader(const char *in, Pack_ &pack)
{
    pack.length = qFromBigEndian<quint32>(in);
    pack.cmd = qFromBigEndian<quint16>(in + 4);
    pack.flag = static_cast<quint8>(in[6]);
    pack.connectType = static_cast<quint8>(in[7]);
    pack.seq = qFromBigEndian<quint32>(in + 8);
    pack.uid = qFromBigEndian<quint64>(in + 12);
}

void registerMetaType()
{
    qRegisterMetaType<Pack_>();
    qRegisterMetaType<Pack_>("VornPack");
}

} // namespace PackFormat
