#pragma once
// A filter with no pins that answers the rate-link member interface around an engine of its
// own: a stand-in for another rate filter of the graph, such as an audio one.
#include <windows.h>
#include <strmif.h>

#include "baseclasses/BaseFilter.h"
#include "platform/CritSec.h"
#include "retiming/IQMRateLinkMember.h"
#include "retiming/RateEngine.h"

class CTestLinkMember : public CBaseFilter, public IQMRateLinkMember {
public:
    // `searchesGraph`: links with the graph's members when it joins, as a rate filter does;
    // otherwise it only answers the others' offers.
    CTestLinkMember(QMRateLinkRole role, bool searchesGraph);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int /*n*/) override { return nullptr; }
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;

    STDMETHODIMP GetLinkRole(QMRateLinkRole* role) override;
    STDMETHODIMP GetRateLink(IQMRateLink** link) override;
    STDMETHODIMP SetRateLink(IQMRateLink* link) override;
    STDMETHODIMP GetRateSettings(VARIANT_BOOL* enable, double* rate) override;

    CRateEngine& Engine() { return m_engine; }

private:
    CCritSec m_lock{"TestLinkMember.h: CTestLinkMember.m_lock"};
    QMRateLinkRole m_role;
    bool m_searchesGraph;
    CRateEngine m_engine;
};
