#pragma once
#include <windows.h>
#include <strmif.h>

#include "retiming/IQMRateLinkMember.h"
#include "retiming/RateEngine.h"

// Links a rate filter with the other rate-link members of its graph: it joins a link one of
// them holds, or makes one from its own engine's settings and offers it to them. A filter
// with no other member stays alone, and so does a video filter beside another video filter
// (two in one chain multiply their rates, each set on its own). S_FALSE when it stays alone.
HRESULT LinkWithGraphMembers(IFilterGraph* graph, IQMRateLinkMember* self, QMRateLinkRole role,
                             CRateEngine& engine);
