#pragma once

#include "vorncore_global.h"

#include <QObject>
#include <QString>

// What the machine reports about itself: a hardware address, an IP address
// (the public one when the lookup service answers within a second) and the
// operating system's name. Gathered once, by the first instance() call.
//
// GUI thread only; the first instance() call runs a local event loop for up
// to about a second.
class VORNCORE_EXPORT VornHostInfo : public QObject
{
    Q_OBJECT

public:
    static VornHostInfo *instance();
    ~VornHostInfo() override;

    QString macAdress() const;
    QString ipAdress() const;
    QString productName() const;

    // The lookup address is fixed at build time; tests point it elsewhere.
    static QString lookupUrl();
    static void setLookupUrlForTest(const QString &url);

protected:
    VornHostInfo();

private:
    QString getHostMacAddress();
    QString getIpAddress();
    void getPublicIpAddress();

    QString m_macAddress;
    QString m_ipAddress;
    QString m_publicIpAddress;
    QString m_productName;
};
