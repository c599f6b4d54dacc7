// Sharing one rate with the other rate filters of the graph.
#include "filter/DynRateCtrl.h"

#include "diag/Trace.h"
#include "platform/ResultMacros.h"
#include "retiming/GraphRateLink.h"

STDMETHODIMP CDynRateCtrl::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    RETURN_IF_FAILED(CTransInPlaceFilter::JoinFilterGraph(graph, name));
    if (graph == nullptr) {
        m_engine.Unlink();
        return S_OK;
    }
    // Joining, it takes the settings of the rate filters already there.
    LinkWithGraph(LinkSettingsFrom::GraphMembers);
    return S_OK;
}

STDMETHODIMP CDynRateCtrl::Pause() {
    bool starting = false;
    {
        CAutoLock state(&m_csFilter);
        starting = m_State == State_Stopped;
    }
    if (starting) {
        LinkWithGraph(LinkSettingsFrom::Self);
    }
    return CTransInPlaceFilter::Pause();
}

// A graph that cannot be searched leaves the filter as it was: it still re-times alone.
void CDynRateCtrl::LinkWithGraph(LinkSettingsFrom settingsFrom) {
    IFilterGraph* graph = GetFilterGraph();
    if (graph == nullptr) {
        return;
    }
    const HRESULT hr =
        LinkWithGraphMembers(graph, this, QMRateLinkRole_Video, m_engine, settingsFrom);
    if (FAILED(hr)) {
        TracePrint("\nCDynRateCtrl::LinkWithGraph failed 0x%08lX", static_cast<unsigned long>(hr));
    }
}

STDMETHODIMP CDynRateCtrl::GetLinkRole(QMRateLinkRole* role) {
    RETURN_HR_IF_NULL(E_POINTER, role);
    *role = QMRateLinkRole_Video;
    return S_OK;
}

STDMETHODIMP CDynRateCtrl::GetRateLink(IQMRateLink** link) {
    RETURN_HR_IF_NULL(E_POINTER, link);
    *link = m_engine.CurrentLink().Detach();
    return *link != nullptr ? S_OK : S_FALSE;
}

STDMETHODIMP CDynRateCtrl::SetRateLink(IQMRateLink* link) {
    if (link == nullptr) {
        m_engine.Unlink();
        return S_OK;
    }
    return m_engine.Link(link);
}

STDMETHODIMP CDynRateCtrl::GetRateSettings(VARIANT_BOOL* enable, double* rate) {
    RETURN_HR_IF_NULL(E_POINTER, enable);
    RETURN_HR_IF_NULL(E_POINTER, rate);
    *enable = m_engine.GetEnable();
    *rate = m_engine.GetRate();
    return S_OK;
}
