/*
 * Describes the filter and its two property pages in static tables for the module's COM exports.
 * kDynRateModule gathers the class table, program IDs, settings key, filter category and type
 * library, and the entry points pass that one object to the shared server code. The creation
 * functions in the class table lead to the filter directly, and to the pages through two small
 * wrappers defined at the end.
 */
#include "dynratemodule/DynRateModule.h"

#include <uuids.h>

#include "common/FilterName.h"
#include "common/Guids.h"
#include "common/SettingsKey.h"
#include "common/TypeLibraryFamily.h"
#include "filter/DynRateCtrl.h"
#include "pages/AboutProperties.h"
#include "pages/DynRateCtrlProperties.h"
#include "pages/PageResources.h"

namespace {

WCHAR kInputPinName[] = L"Input";
WCHAR kOutputPinName[] = L"Output";

// Any video: the input validation decides on the subtype and format at connection.
const AMOVIESETUP_MEDIATYPE kVideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL}};

// The four flags are rendered, output, zero allowed and many allowed, so the lone TRUE marks the
// output pin. Each pin names the other as its counterpart.
const AMOVIESETUP_PIN kPins[] = {
    {kInputPinName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, kOutputPinName, 1, kVideoTypes},
    {kOutputPinName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, kInputPinName, 1, kVideoTypes},
};

// A rate-changing filter must never be picked by intelligent connect: the lowest merit the
// mapper still lists.
const AMOVIESETUP_FILTER kDynRateCtrlSetup = {&CLSID_QMVDynRateCtrl, kFilterWideName,
                                              MERIT_DO_NOT_USE, 2, kPins};

const CRatePageDescription kRatePage = {"Dynamic Rate Control Property Page", IDS_DYNRATE_TITLE,
                                        kFilterName};

// The two null members are the initialization routine and the filter setup data; the pages are
// plain COM classes and have neither.
const CFactoryTemplate kTemplates[] = {
    {kFilterWideName, &CLSID_QMVDynRateCtrl, CDynRateCtrl::CreateInstance, nullptr,
     &kDynRateCtrlSetup},
    {L"QORL Video Dynamic Rate Control Property Page", &CLSID_DynRateCtrlPropertyPage,
     CreateDynRatePage, nullptr, nullptr},
    {L"QORL About Property Page", &CLSID_DynRateAboutPage, CreateDynRateAboutPage, nullptr,
     nullptr},
};

const CFilterCategory kVideoProcessorCategory = {&CLSID_VideoProcessorCategory,
                                                 L"DERA Video Processors"};

} // namespace

// The header's extern declaration gives this const object external linkage. The class count
// follows the array, 3 at present.
const CModuleDescription kDynRateModule = {
    kTemplates,
    static_cast<int>(sizeof(kTemplates) / sizeof(kTemplates[0])),
    "QMVDynRateCtrl.DynRateCtrl",
    "QMVDynRateCtrl.DynRateCtrl.1",
    kSettingsKeyPath,
    &kVideoProcessorCategory,
    &LIBID_QMVDynRateCtrlLib,
    kTypeLibraryFamily,
    kTypeLibraryFamilyCount,
};

// A class table entry can pass only outer and phr, so this wrapper supplies the page description.
CUnknown* CreateDynRatePage(IUnknown* outer, HRESULT* phr) {
    return CDynRateCtrlProperties::CreateInstance(outer, phr, kRatePage);
}

CUnknown* CreateDynRateAboutPage(IUnknown* outer, HRESULT* phr) {
    return CAboutProperties::CreateInstance(outer, phr, kDynRateProductTag);
}
