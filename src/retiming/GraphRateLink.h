#pragma once
#include <windows.h>
#include <strmif.h>

#include "retiming/IQMRateLinkMember.h"
#include "retiming/RateEngine.h"

// Whose settings a link made by the search starts from: those of the members already in the
// graph when a filter joins it (a rate set on them before stays), the searching filter's own
// when it searches again at the start of streaming (the others have joined since).
enum class LinkSettingsFrom { GraphMembers, Self };

// Links a rate filter with the other rate-link members of its graph: it joins a link one of
// them holds, or makes one and offers it to them. Whoever joins takes the link's settings.
// A filter with no other member stays alone, and so does a video filter beside another video
// filter (two in one chain multiply their rates, each set on its own). S_FALSE when it stays
// alone.
HRESULT LinkWithGraphMembers(IFilterGraph* graph, IQMRateLinkMember* self, QMRateLinkRole role,
                             CRateEngine& engine, LinkSettingsFrom settingsFrom);
