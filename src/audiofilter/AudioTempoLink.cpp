// Sharing one rate with the other rate filters of the graph, as its audio member.
#include "audiofilter/AudioTempo.h"

#include "diag/Trace.h"
#include "platform/ResultMacros.h"
#include "retiming/GraphRateLink.h"

STDMETHODIMP CAudioTempo::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    RETURN_IF_FAILED(CTransformFilter::JoinFilterGraph(graph, name));
    if (graph == nullptr) {
        m_engine.Unlink();
        return S_OK;
    }
    // Joining, it takes the settings of the rate filters already there.
    LinkWithGraph(LinkSettingsFrom::GraphMembers);
    return S_OK;
}

STDMETHODIMP CAudioTempo::Pause() {
    bool starting = false;
    {
        CAutoLock state(&m_csFilter);
        starting = m_State == State_Stopped;
    }
    if (starting) {
        LinkWithGraph(LinkSettingsFrom::Self);
    }
    return CTransformFilter::Pause();
}

// A graph that cannot be searched leaves the filter as it was: it still stretches alone.
void CAudioTempo::LinkWithGraph(LinkSettingsFrom settingsFrom) {
    IFilterGraph* graph = GetFilterGraph();
    if (graph == nullptr) {
        return;
    }
    const HRESULT hr =
        LinkWithGraphMembers(graph, this, QMRateLinkRole_Audio, m_engine, settingsFrom);
    if (FAILED(hr)) {
        TracePrint("\nCAudioTempo::LinkWithGraph failed 0x%08lX", static_cast<unsigned long>(hr));
    }
}

STDMETHODIMP CAudioTempo::GetLinkRole(QMRateLinkRole* role) {
    RETURN_HR_IF_NULL(E_POINTER, role);
    *role = QMRateLinkRole_Audio;
    return S_OK;
}

STDMETHODIMP CAudioTempo::GetRateLink(IQMRateLink** link) {
    RETURN_HR_IF_NULL(E_POINTER, link);
    *link = m_engine.CurrentLink().Detach();
    return *link != nullptr ? S_OK : S_FALSE;
}

STDMETHODIMP CAudioTempo::SetRateLink(IQMRateLink* link) {
    if (link == nullptr) {
        m_engine.Unlink();
        return S_OK;
    }
    return m_engine.Link(link);
}

STDMETHODIMP CAudioTempo::GetRateSettings(VARIANT_BOOL* enable, double* rate) {
    RETURN_HR_IF_NULL(E_POINTER, enable);
    RETURN_HR_IF_NULL(E_POINTER, rate);
    *enable = m_engine.GetEnable();
    *rate = m_engine.GetRate();
    return S_OK;
}
