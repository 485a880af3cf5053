#pragma once

#include "vornim_global.h"

class ResourceHelper;

namespace Imx {

// The downloader that fetches the head images of the search drop-down. The
// chat data cache hands its shared downloader in here when it starts; until
// one is set the drop-down fetches nothing. GUI thread only.
VORNIM_EXPORT void setSearchHeadHelper(ResourceHelper *helper);
VORNIM_EXPORT ResourceHelper *searchHeadHelper();

} // namespace Imx
