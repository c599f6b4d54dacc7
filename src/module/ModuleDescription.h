#pragma once
#include <windows.h>

#include "baseclasses/FactoryTemplate.h"

// A filter category of the maker, where the module lists its filter beside the general one.
struct CFilterCategory {
    const GUID* id;
    const WCHAR* description;
};

// What one DLL of this project serves: its entries, its registration and its settings frame
// work from this alone, so every DLL links the same module layer with its own table and names.
struct CModuleDescription {
    // The classes the module serves, in registration order; one of them carries filter setup.
    const CFactoryTemplate* templates;
    int templateCount;
    // Script names of the filter: version-independent and versioned ProgID.
    const char* progId;
    const char* versionedProgId;
    // The filter's saved settings below HKEY_CURRENT_USER: the trace switch is read there, and
    // unregistration deletes the key.
    const char* settingsKeyPath;
    // The maker's category the filter is listed in too; null for none.
    const CFilterCategory* category;
    // The type library in the module's resources.
    const GUID* typeLibraryId;
    // The filter classes of every module that embeds the same type library, this one's
    // included: while another of them stays registered, unregistering this module hands the
    // library's registration to that module's file instead of removing it.
    const GUID* const* typeLibraryFamily;
    int typeLibraryFamilyCount;

    // The template that carries filter setup data; null when the table has none.
    const CFactoryTemplate* FilterTemplate() const {
        for (int i = 0; i < templateCount; ++i) {
            if (templates[i].m_pAMovieSetup_Filter != nullptr) {
                return &templates[i];
            }
        }
        return nullptr;
    }
};
