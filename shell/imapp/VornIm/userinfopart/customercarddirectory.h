#pragma once

// What the customer card needs of the chat contact cache: the local head
// picture of a uid, and a place to put a customer whose update the server
// accepted. Hosts install the cache's answers once; until then there is no
// picture and nothing is stored.

#include "vornim_global.h"
#include "records/innercustomer.h"

#include <QString>

#include <functional>

struct CustomerCardDirectory
{
    std::function<QString(quint64 uid)> headIcon;
    std::function<void(const Imx::InnerCustomer &customer)> storeCustomer;
};

VORNIM_EXPORT void setCustomerCardDirectory(const CustomerCardDirectory &directory);
VORNIM_EXPORT const CustomerCardDirectory &customerCardDirectory();
