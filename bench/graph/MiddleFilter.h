#pragma once
#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

class CFilterModule;

// What a benchmark graph has between its source and its sink.
enum class Middle { None, SampleGrabber, RateFilter };

// The platform's Sample Grabber, or the rate filter from `module`, enabled at `rate`; null
// for Middle::None.
HRESULT CreateMiddle(CFilterModule& module, Middle middle, double rate,
                     Microsoft::WRL::ComPtr<IBaseFilter>* filter);
