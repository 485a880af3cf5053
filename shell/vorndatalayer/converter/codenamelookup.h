#pragma once

#include "vorndatalayer_global.h"

#include <functional>
#include <string>

// Where a batch quote row without a name finds one: the reference tables
// install their look-up here once they are loaded. Without one every missing
// name stays empty. GUI thread only.
using CodeNameLookup = std::function<std::string(const std::string &code)>;

VORNDATALAYER_EXPORT void setCodeNameLookup(CodeNameLookup lookup);
VORNDATALAYER_EXPORT std::string codeNameOf(const std::string &code);
