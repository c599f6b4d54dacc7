#pragma once
#include <windows.h>
#include <strmif.h>

#include <string>
#include <vector>

// One filter listing as the platform's enumerators report it.
struct Listing {
    std::wstring displayName;
    std::wstring clsid;
    std::wstring friendlyName;
    DWORD merit = 0;
};

// The listings behind the monikers; none for a null enumerator.
std::vector<Listing> ReadListings(IEnumMoniker* monikers);

// The listings of one filter category, through the system device enumerator.
std::vector<Listing> CategoryListings(REFCLSID category);

// The listings of a class in one category.
std::vector<Listing> ListingsOf(REFCLSID category, REFCLSID clsid);

// How often the filter mapper offers the filter `clsid` for a connection between two pins of
// the given major type, at the given merit or above.
int MatchCount(REFCLSID clsid, REFGUID majorType, DWORD merit);
