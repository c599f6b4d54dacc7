/*
 * Lets an engine take part in rate linking without streaming: joining or leaving a graph and the
 * calls of other members all act on the one m_engine.
 */
#include "ratelink/TestLinkMember.h"

#include "common/Guids.h"
#include "retiming/GraphRateLink.h"

CTestLinkMember::CTestLinkMember(QMRateLinkRole role, bool searchesGraph)
    : CBaseFilter("test link member", nullptr, &m_lock, GUID_NULL), m_role(role),
      m_searchesGraph(searchesGraph) {}

STDMETHODIMP CTestLinkMember::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IQMRateLinkMember) {
        return GetInterface(static_cast<IQMRateLinkMember*>(this), ppv);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CTestLinkMember::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    const HRESULT hr = CBaseFilter::JoinFilterGraph(graph, name);
    // A failed join returns before the engine's link is touched.
    if (FAILED(hr)) {
        return hr;
    }
    if (graph == nullptr) {
        m_engine.Unlink();
    } else if (m_searchesGraph) {
        LinkWithGraphMembers(graph, this, m_role, m_engine, LinkSettingsFrom::GraphMembers);
    }
    // Linking has no say in the result: once the base class has joined, the answer is S_OK.
    return S_OK;
}

STDMETHODIMP CTestLinkMember::GetLinkRole(QMRateLinkRole* role) {
    *role = m_role;
    return S_OK;
}

// Detach hands the reference on, so the caller must release it; without a link the caller gets
// null and S_FALSE.
STDMETHODIMP CTestLinkMember::GetRateLink(IQMRateLink** link) {
    *link = m_engine.CurrentLink().Detach();
    return *link != nullptr ? S_OK : S_FALSE;
}

// Null is a request to unlink, not an error.
STDMETHODIMP CTestLinkMember::SetRateLink(IQMRateLink* link) {
    if (link == nullptr) {
        m_engine.Unlink();
        return S_OK;
    }
    return m_engine.Link(link);
}

STDMETHODIMP CTestLinkMember::GetRateSettings(VARIANT_BOOL* enable, double* rate) {
    *enable = m_engine.GetEnable();
    *rate = m_engine.GetRate();
    return S_OK;
}
