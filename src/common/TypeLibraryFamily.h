#pragma once
#include "common/Guids.h"

// The filters whose modules embed the shared type library: QMVDynRateCtrl.dll and
// QMAAudioTempo.dll. Either module's registration of the library serves both.
inline const GUID* const kTypeLibraryFamily[] = {&CLSID_QMVDynRateCtrl, &CLSID_QMAAudioTempo};
constexpr int kTypeLibraryFamilyCount =
    static_cast<int>(sizeof(kTypeLibraryFamily) / sizeof(kTypeLibraryFamily[0]));
