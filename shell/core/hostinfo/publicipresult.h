#pragma once

#include "jsonbinding/vornjsonkeys.h"

// The lookup service's answer: {"cip": "<public address>", ...}.
class PublicIpResult : public VornJsonObject
{
    VORN_JSON_RECORD(PublicIpResult)
    VORN_JSON_TEXT(cip)
};
