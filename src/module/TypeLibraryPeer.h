#pragma once
#include <windows.h>

#include <string>

#include "module/ModuleDescription.h"

// Finds another registered module of the type library's family: the file registered for one
// of the family's filter classes (in this process's view of the registry) that is not
// `ownPath` and embeds the same type library. Leaves `peerPath` empty when there is none.
HRESULT FindTypeLibraryPeer(const CModuleDescription& module, const std::wstring& ownPath,
                            std::wstring* peerPath) noexcept;
