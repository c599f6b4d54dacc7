/*
 * Reads the filters registered with the platform into plain structures that tests can compare.
 * Both the category enumerator and the filter mapper yield monikers, and ReadListings turns either
 * kind into listings by reading each moniker's property bag. COM must already be initialised on
 * the calling thread. A failed creation is reported through GoogleTest without ending the test.
 */
#include "support/FilterListings.h"

#include <oleauto.h>
#include <uuids.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include "support/ModuleFiles.h"

using Microsoft::WRL::ComPtr;

namespace {

std::wstring ReadBagText(IPropertyBag* bag, const wchar_t* name) {
    VARIANT value;
    VariantInit(&value);
    std::wstring text;
    // The type is checked before bstrVal is read; a missing or non-text value gives an empty
    // string. The text is copied before VariantClear frees the BSTR.
    if (SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == VT_BSTR) {
        text = value.bstrVal;
    }
    VariantClear(&value);
    return text;
}

DWORD ReadBagNumber(IPropertyBag* bag, const wchar_t* name) {
    VARIANT value;
    VariantInit(&value);
    DWORD number = 0;
    if (SUCCEEDED(bag->Read(name, &value, nullptr)) &&
        SUCCEEDED(VariantChangeType(&value, &value, 0, VT_UI4))) {
        number = value.ulVal;
    }
    VariantClear(&value);
    return number;
}

} // namespace

std::vector<Listing> ReadListings(IEnumMoniker* monikers) {
    std::vector<Listing> listings;
    if (monikers == nullptr) {
        return listings;
    }
    ComPtr<IMoniker> moniker;
    // Next may omit the fetched count only because one moniker is asked for at a time.
    // ReleaseAndGetAddressOf drops the previous moniker before the pointer is overwritten.
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        Listing listing;
        LPOLESTR displayName = nullptr;
        if (SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &displayName))) {
            listing.displayName = displayName;
            CoTaskMemFree(displayName);
        }
        ComPtr<IPropertyBag> bag;
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag)))) {
            listing.clsid = ReadBagText(bag.Get(), L"CLSID");
            listing.friendlyName = ReadBagText(bag.Get(), L"FriendlyName");
            listing.merit = ReadBagNumber(bag.Get(), L"Merit");
        }
        // Added even when the name or the bag could not be read, so such an entry still counts,
        // with empty fields and merit 0.
        listings.push_back(listing);
    }
    return listings;
}

std::vector<Listing> CategoryListings(REFCLSID category) {
    ComPtr<ICreateDevEnum> devices;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_PPV_ARGS(&devices)));
    ComPtr<IEnumMoniker> monikers;
    if (devices != nullptr) {
        // For a category without entries this gives S_FALSE and a null enumerator, which
        // ReadListings turns into an empty list.
        devices->CreateClassEnumerator(category, &monikers, 0);
    }
    return ReadListings(monikers.Get());
}

std::vector<Listing> ListingsOf(REFCLSID category, REFCLSID clsid) {
    std::vector<Listing> found;
    for (const Listing& listing : CategoryListings(category)) {
        // An exact text comparison, so the registered CLSID must match GuidText in braces and
        // letter case too.
        if (listing.clsid == GuidText(clsid)) {
            found.push_back(listing);
        }
    }
    return found;
}

int MatchCount(REFCLSID clsid, REFGUID majorType, DWORD merit) {
    ComPtr<IFilterMapper2> mapper;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_PPV_ARGS(&mapper)));
    if (mapper == nullptr) {
        // Distinguishes a missing mapper from a filter that was offered 0 times.
        return -1;
    }
    // One pair of major type and subtype, which is why the call below passes a count of 1 for
    // these two GUIDs. The same pair serves as input and output type.
    const GUID types[] = {majorType, MEDIASUBTYPE_RGB24};
    ComPtr<IEnumMoniker> monikers;
    EXPECT_EQ(S_OK, mapper->EnumMatchingFilters(&monikers, 0, FALSE, merit, TRUE, 1, types, nullptr,
                                                nullptr, FALSE, TRUE, 1, types, nullptr, nullptr));
    int count = 0;
    for (const Listing& listing : ReadListings(monikers.Get())) {
        count += listing.clsid == GuidText(clsid) ? 1 : 0;
    }
    return count;
}
