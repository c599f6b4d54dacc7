#pragma once
#include "baseclasses/Unknown.h"
#include "module/ModuleDescription.h"

// QMAAudioTempo.dll: the audio tempo filter, its rate page and the About page.
extern const CModuleDescription kAudioTempoModule;

// The product tag of the About page's link.
constexpr char kAudioTempoProductTag[] = "QMAAudioTempo";

// The module's two pages, as its class table creates them.
CUnknown* CreateAudioTempoPage(IUnknown* outer, HRESULT* phr);
CUnknown* CreateAudioTempoAboutPage(IUnknown* outer, HRESULT* phr);
