// Asks the platform's filter mapper, from a process of this build's bitness, how often it
// offers the rate-control filter for a video connection: at merit 0x200000 and above it.
// Prints "at <merit>: <count>" per line; exit code 0, or 2 when the mapper cannot be asked.
#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <wrl/client.h>

#include <cstdio>
#include <initializer_list>

#include "common/Guids.h"
#include "platform/ComInitScope.h"

using Microsoft::WRL::ComPtr;

namespace {

bool IsRateFilter(IMoniker* moniker) {
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag)))) {
        return false;
    }
    VARIANT value;
    VariantInit(&value);
    CLSID clsid = CLSID_NULL;
    const bool read = SUCCEEDED(bag->Read(L"CLSID", &value, nullptr)) && value.vt == VT_BSTR &&
                      SUCCEEDED(CLSIDFromString(value.bstrVal, &clsid));
    VariantClear(&value);
    return read && clsid == CLSID_QMVDynRateCtrl;
}

// How often the mapper offers the filter between two RGB24 video pins at `merit` or above;
// -1 when it cannot be asked.
int CountOffers(IFilterMapper2* mapper, DWORD merit) {
    const GUID types[] = {MEDIATYPE_Video, MEDIASUBTYPE_RGB24};
    ComPtr<IEnumMoniker> monikers;
    if (FAILED(mapper->EnumMatchingFilters(&monikers, 0, FALSE, merit, TRUE, 1, types, nullptr,
                                           nullptr, FALSE, TRUE, 1, types, nullptr, nullptr))) {
        return -1;
    }
    int count = 0;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        count += IsRateFilter(moniker.Get()) ? 1 : 0;
    }
    return count;
}

} // namespace

int main() {
    const CComInitScope com;
    ComPtr<IFilterMapper2> mapper;
    if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&mapper)))) {
        std::fprintf(stderr, "FilterOffers: the platform's filter mapper cannot be created\n");
        return 2;
    }
    for (const DWORD merit : {DWORD{MERIT_DO_NOT_USE}, DWORD{MERIT_DO_NOT_USE + 1}}) {
        const int count = CountOffers(mapper.Get(), merit);
        if (count < 0) {
            std::fprintf(stderr, "FilterOffers: the filter mapper did not answer\n");
            return 2;
        }
        std::printf("at 0x%06lx: %d\n", static_cast<unsigned long>(merit), count);
    }
    return 0;
}
