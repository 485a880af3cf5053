#pragma once

#include <functional>
#include <map>
#include <string>

// One sample message per wire fixture, built through the generated setters and
// serialised; keyed by the message name, which is also the fixture's file name.
const std::map<std::string, std::function<std::string()>> &wireBuilders();
