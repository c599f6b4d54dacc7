#include "module/FactoryTable.h"

#include <uuids.h>

#include "pages/AboutProperties.h"
#include "pages/DynRateCtrlProperties.h"
#include "common/FilterName.h"
#include "common/Guids.h"
#include "filter/DynRateCtrl.h"

namespace {

WCHAR kInputPinName[] = L"Input";
WCHAR kOutputPinName[] = L"Output";

// Any video: the input validation decides on the subtype and format at connection.
const AMOVIESETUP_MEDIATYPE kVideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL}};

const AMOVIESETUP_PIN kPins[] = {
    {kInputPinName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, kOutputPinName, 1, kVideoTypes},
    {kOutputPinName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, kInputPinName, 1, kVideoTypes},
};

// A rate-changing filter must never be picked by intelligent connect: the lowest merit the
// mapper still lists.
const AMOVIESETUP_FILTER kDynRateCtrlSetup = {&CLSID_QMVDynRateCtrl, kFilterWideName,
                                              MERIT_DO_NOT_USE, 2, kPins};

} // namespace

const CFactoryTemplate g_Templates[] = {
    {kFilterWideName, &CLSID_QMVDynRateCtrl, CDynRateCtrl::CreateInstance, nullptr,
     &kDynRateCtrlSetup},
    {L"QORL Video Dynamic Rate Control Property Page", &CLSID_DynRateCtrlPropertyPage,
     CDynRateCtrlProperties::CreateInstance, nullptr, nullptr},
    {L"QORL About Property Page", &CLSID_DynRateAboutPage, CreateInstance<CAboutProperties>,
     nullptr, nullptr},
};

const int g_cTemplates = static_cast<int>(sizeof(g_Templates) / sizeof(g_Templates[0]));

const CFactoryTemplate* FindFilterTemplate() {
    for (int i = 0; i < g_cTemplates; ++i) {
        if (g_Templates[i].m_pAMovieSetup_Filter != nullptr) {
            return &g_Templates[i];
        }
    }
    return nullptr;
}
