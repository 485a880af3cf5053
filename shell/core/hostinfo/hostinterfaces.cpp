/*
 * Copies what Qt reports about the network interfaces into plain HostInterface records and hands
 * out the address list, unless a test has set a list of its own. The two overrides are
 * independent: setting one leaves the other reading the real machine. They are plain globals
 * without a lock and last until resetForTest().
 */
#include "hostinterfaces.h"

#include <QNetworkInterface>

#include <optional>

namespace {

// Optional rather than a bare list, so that a test can set an empty list and mean a machine
// without interfaces.
std::optional<QList<HostInterface>> g_interfacesForTest;
std::optional<QList<QHostAddress>> g_addressesForTest;

} // namespace

QList<HostInterface> HostInterfaces::allInterfaces()
{
    if (g_interfacesForTest)
        return *g_interfacesForTest;

    QList<HostInterface> result;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        HostInterface entry;
        entry.humanReadableName = interface.humanReadableName();
        entry.hardwareAddress = interface.hardwareAddress();
        entry.up = flags.testFlag(QNetworkInterface::IsUp);
        entry.running = flags.testFlag(QNetworkInterface::IsRunning);
        entry.loopBack = flags.testFlag(QNetworkInterface::IsLoopBack);
        result.append(entry);
    }
    return result;
}

QList<QHostAddress> HostInterfaces::allAddresses()
{
    if (g_addressesForTest)
        return *g_addressesForTest;
    return QNetworkInterface::allAddresses();
}

void HostInterfaces::setInterfacesForTest(const QList<HostInterface> &interfaces)
{
    g_interfacesForTest = interfaces;
}

void HostInterfaces::setAddressesForTest(const QList<QHostAddress> &addresses)
{
    g_addressesForTest = addresses;
}

void HostInterfaces::resetForTest()
{
    g_interfacesForTest.reset();
    g_addressesForTest.reset();
}
