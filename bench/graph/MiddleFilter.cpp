/*
 * Creates the filter that a benchmark graph measures between its source and sink; with nothing in
 * between, the pointer stays null and the result is still S_OK.
 */
#include "MiddleFilter.h"

#include <dshow.h>

#include <cstdio>
#include <string>

#include "common/Guids.h"
#include "dynrate/FilterModule.h"

// qedit's class id; the mingw headers lack it, libstrmiids has it.
EXTERN_C const CLSID CLSID_SampleGrabber;

using Microsoft::WRL::ComPtr;

HRESULT CreateMiddle(CFilterModule& module, Middle middle, double rate,
                     ComPtr<IBaseFilter>* filter) {
    filter->Reset();
    if (middle == Middle::SampleGrabber) {
        return CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(filter->ReleaseAndGetAddressOf()));
    }
    if (middle != Middle::RateFilter) {
        return S_OK;
    }
    std::string error;
    HRESULT hr = module.CreateFilter(filter, &error);
    if (FAILED(hr)) {
        std::fprintf(stderr, "bench_graph: %s\n", error.c_str());
        return hr;
    }
    // The settings go through the filter's own control interface. The calls are chained, so
    // put_Rate runs only after put_Enable succeeded and the first failing HRESULT is returned.
    ComPtr<IQMVDynRateCtrl> control;
    hr = filter->As(&control);
    if (SUCCEEDED(hr)) {
        hr = control->put_Enable(VARIANT_TRUE);
    }
    if (SUCCEEDED(hr)) {
        hr = control->put_Rate(rate);
    }
    return hr;
}
