/*
 * Describes a COM server module as constant tables: one filter with its two pins, and two property
 * pages. The module description points at the class table; the filter's entry there carries the
 * registration setup, which points on to the pins and their media type. The two functions at the
 * end have the signature the class table expects and add the extra argument that the shared page
 * classes need.
 */
#include "audiotempomodule/AudioTempoModule.h"

#include <uuids.h>

#include "audiofilter/AudioTempo.h"
#include "common/FilterName.h"
#include "common/Guids.h"
#include "common/SettingsKey.h"
#include "common/TypeLibraryFamily.h"
#include "pages/AboutProperties.h"
#include "pages/DynRateCtrlProperties.h"
#include "pages/PageResources.h"

namespace {

// Arrays rather than literals, because the pin setup's name field is a non-const LPWSTR, to which
// a string literal does not convert.
WCHAR kInputPinName[] = L"Input";
WCHAR kOutputPinName[] = L"Output";

// Any audio: the input validation decides on the subtype and format at connection.
const AMOVIESETUP_MEDIATYPE kAudioTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL}};

// The four flags are rendered, output, zero instances and many instances, so the pins differ only
// in the second. The filter setup below states the pin count 2 by hand and must change with this
// array.
const AMOVIESETUP_PIN kPins[] = {
    {kInputPinName, FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, kOutputPinName, 1, kAudioTypes},
    {kOutputPinName, FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, kInputPinName, 1, kAudioTypes},
};

// A tempo-changing filter must never be picked by intelligent connect: the lowest merit the
// mapper still lists.
const AMOVIESETUP_FILTER kAudioTempoSetup = {&CLSID_QMAAudioTempo, kAudioTempoFilterWideName,
                                             MERIT_DO_NOT_USE, 2, kPins};

const CRatePageDescription kRatePage = {"Audio Tempo Property Page", IDS_AUDIOTEMPO_TITLE,
                                        kAudioTempoFilterName};

// The pages have no filter setup, since they are plain COM classes and not filters. The module
// description computes the entry count with sizeof, so a new entry needs no other edit here.
const CFactoryTemplate kTemplates[] = {
    {kAudioTempoFilterWideName, &CLSID_QMAAudioTempo, CAudioTempo::CreateInstance, nullptr,
     &kAudioTempoSetup},
    {L"QORL Audio Tempo Property Page", &CLSID_AudioTempoPropertyPage, CreateAudioTempoPage,
     nullptr, nullptr},
    {L"QORL About Property Page", &CLSID_AudioTempoAboutPage, CreateAudioTempoAboutPage, nullptr,
     nullptr},
};

} // namespace

// No maker category: the maker's only one lists video processors.
const CModuleDescription kAudioTempoModule = {
    kTemplates,
    static_cast<int>(sizeof(kTemplates) / sizeof(kTemplates[0])),
    "QMAAudioTempo.AudioTempo",
    "QMAAudioTempo.AudioTempo.1",
    kAudioTempoSettingsKeyPath,
    nullptr,
    &LIBID_QMVDynRateCtrlLib,
    kTypeLibraryFamily,
    kTypeLibraryFamilyCount,
};

CUnknown* CreateAudioTempoPage(IUnknown* outer, HRESULT* phr) {
    return CDynRateCtrlProperties::CreateInstance(outer, phr, kRatePage);
}

CUnknown* CreateAudioTempoAboutPage(IUnknown* outer, HRESULT* phr) {
    return CAboutProperties::CreateInstance(outer, phr, kAudioTempoProductTag);
}
