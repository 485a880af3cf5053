#pragma once

#include "vorncore_global.h"

#include <QHostAddress>
#include <QList>
#include <QString>

// The machine's network interfaces and addresses as the platform lists them,
// reduced to what the host-identity code looks at. Tests replace the lists,
// since real interfaces cannot be built by hand.
struct VORNCORE_EXPORT HostInterface
{
    QString humanReadableName;
    QString hardwareAddress;
    bool up = false;
    bool running = false;
    bool loopBack = false;
};

class VORNCORE_EXPORT HostInterfaces
{
public:
    static QList<HostInterface> allInterfaces();
    static QList<QHostAddress> allAddresses();

    static void setInterfacesForTest(const QList<HostInterface> &interfaces);
    static void setAddressesForTest(const QList<QHostAddress> &addresses);
    static void resetForTest();
};
