#pragma once
#include "baseclasses/Unknown.h"
#include "module/ModuleDescription.h"

// QMVDynRateCtrl.dll: the rate-control filter, its rate page and the About page.
extern const CModuleDescription kDynRateModule;

// The product tag of the About page's link.
constexpr char kDynRateProductTag[] = "QMVDynRateCtrl";

// The module's two pages, as its class table creates them.
CUnknown* CreateDynRatePage(IUnknown* outer, HRESULT* phr);
CUnknown* CreateDynRateAboutPage(IUnknown* outer, HRESULT* phr);
