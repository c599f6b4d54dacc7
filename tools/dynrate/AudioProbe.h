#pragma once
#include <windows.h>
#include <strmif.h>

#include "baseclasses/TransInPlaceFilter.h"
#include "dynrate/SampleTimes.h"

// A pass-through placed before the audio tempo filter: it reports each sound sample's times
// and bytes as they arrive, before anything re-times them, on the streaming thread right
// before the sample enters the filter. It accepts the formats the audio filter takes, so a
// graph builder puts a decoder before it where one is needed.
class CAudioProbe : public CTransInPlaceFilter {
public:
    explicit CAudioProbe(HRESULT* phr);

    // Set before the graph runs.
    void SetObserver(SampleDataObserver observer) { m_observer = std::move(observer); }

    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT Transform(IMediaSample* sample) override;

private:
    SampleDataObserver m_observer;
};
