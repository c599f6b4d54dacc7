/*
 * Keeps one pair of settings and one time map for a group of attached clients, so that a rate
 * change bends the output time of all their streams at the same input time. The change methods
 * store the new settings, tell every client, then read the clients' positions to place the change
 * point in the map. Segment counts, one per member and one for the map, show which positions
 * belong to the segment the map describes. Once a link exists, its settings, members and map are
 * read and written under m_lock, which the methods ending in Locked expect to be held already.
 */
#include "retiming/RateLink.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "common/Guids.h"
#include "platform/ComBoundary.h"
#include "platform/ResultMacros.h"

namespace {

constexpr VARIANT_BOOL kEnabled = VARIANT_TRUE;

} // namespace

// The assignment to the ComPtr takes the reference that keeps the new link alive. When allocation
// fails, `link` is left as it was.
HRESULT CRateLink::Create(VARIANT_BOOL enable, double rate,
                          Microsoft::WRL::ComPtr<IQMRateLink>* link) {
    RETURN_HR_IF_NULL(E_POINTER, link);
    CRateLink* created = new (std::nothrow) CRateLink(enable, rate);
    RETURN_HR_IF_NULL(E_OUTOFMEMORY, created);
    *link = created;
    return S_OK;
}

CRateLink::CRateLink(VARIANT_BOOL enable, double rate)
    : CUnknown("rate link", nullptr), m_enable(enable), m_rate(rate) {
    m_map.Restart(EffectiveRateLocked());
}

STDMETHODIMP CRateLink::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IQMRateLink) {
        return GetInterface(static_cast<IQMRateLink*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Disabled means normal speed: with a stored rate of 2.0 and the link off, the map runs at 1.0.
double CRateLink::EffectiveRateLocked() const {
    return m_enable == kEnabled ? m_rate : 1.0;
}

// The result points into the vector, so it holds only until a member is added or removed.
CRateLink::Member* CRateLink::FindLocked(IQMRateLinkClient* client) {
    const auto found = std::find_if(m_members.begin(), m_members.end(),
                                    [client](const Member& m) { return m.client == client; });
    return found != m_members.end() ? &*found : nullptr;
}

HRESULT STDMETHODCALLTYPE CRateLink::Attach(IQMRateLinkClient* client) {
    RETURN_HR_IF_NULL(E_POINTER, client);
    CAutoLock lock(&m_lock);
    // Attaching twice adds no second entry, yet the client still gets the current settings. The
    // list holds a plain pointer without a reference, so a client must detach before it is
    // destroyed.
    if (FindLocked(client) == nullptr) {
        RETURN_IF_FAILED(CallAtComBoundary([&] {
            m_members.push_back({client, m_segments});
            return S_OK;
        }));
    }
    client->OnLinkChanged(m_enable, m_rate);
    return S_OK;
}

void STDMETHODCALLTYPE CRateLink::Detach(IQMRateLinkClient* client) {
    CAutoLock lock(&m_lock);
    m_members.erase(std::remove_if(m_members.begin(), m_members.end(),
                                   [client](const Member& m) { return m.client == client; }),
                    m_members.end());
}

void STDMETHODCALLTYPE CRateLink::GetSettings(VARIANT_BOOL* enable, double* rate) {
    CAutoLock lock(&m_lock);
    *enable = m_enable;
    *rate = m_rate;
}

void CRateLink::NotifyLocked() {
    for (const Member& member : m_members) {
        member.client->OnLinkChanged(m_enable, m_rate);
    }
}

// Every member hears of the change before its position is read: a stream that maps a
// sample meanwhile either shows in the positions or sees the change and maps it again.
void CRateLink::SettingsStoredLocked(double before, bool changePoint) {
    NotifyLocked();
    // Keeps the position reads below from moving ahead of the stores made during notification;
    // release and acquire ordering alone would allow that.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const double after = EffectiveRateLocked();
    // A rate changed from 1.5 to 2.0 while disabled ends here: both effective rates are 1.0, so
    // the map needs no new point.
    if (after == before) {
        return;
    }
    if (!changePoint) {
        m_map.SetLastRate(after);
        return;
    }
    // Starting from the last point keeps the change from landing before it. With that point at 100
    // and current members at 250 and 400, the change lands at 400.
    REFERENCE_TIME furthest = m_map.Last().input;
    for (const Member& member : m_members) {
        if (member.segments == m_segments) {
            furthest = std::max(furthest, member.client->LinkPosition());
        }
    }
    m_map.ChangeAt(furthest, after);
}

HRESULT STDMETHODCALLTYPE CRateLink::ChangeEnable(VARIANT_BOOL enable) {
    CAutoLock lock(&m_lock);
    if (enable == m_enable) {
        return S_FALSE;
    }
    const double before = EffectiveRateLocked();
    m_enable = enable;
    SettingsStoredLocked(before, true);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRateLink::ChangeRate(double rate) {
    CAutoLock lock(&m_lock);
    if (rate == m_rate) {
        return S_FALSE;
    }
    const double before = EffectiveRateLocked();
    m_rate = rate;
    SettingsStoredLocked(before, true);
    return S_OK;
}

void STDMETHODCALLTYPE CRateLink::StoreSettings(VARIANT_BOOL enable, double rate,
                                                BOOL changePoint) {
    // Both values are stored before the single notification, so no client is told of a new switch
    // with an old rate.
    CAutoLock lock(&m_lock);
    const double before = EffectiveRateLocked();
    m_enable = enable;
    m_rate = rate;
    SettingsStoredLocked(before, changePoint != FALSE);
}

// No samples flow anywhere in the graph while its filters start streaming, so the map
// restarts at once, and every stream's count of new segments starts again from there.
void STDMETHODCALLTYPE CRateLink::StartStream(IQMRateLinkClient* client) {
    CAutoLock lock(&m_lock);
    if (FindLocked(client) == nullptr) {
        return;
    }
    // Member counts and the map's count must return to zero together; a member left at 3 would
    // push the map ahead of the others at its next segment.
    for (Member& member : m_members) {
        member.segments = 0;
    }
    m_segments = 0;
    m_map.Restart(EffectiveRateLocked());
    client->OnLinkChanged(m_enable, m_rate);
}

// Every stream of the graph gets one new segment for each seek; the first to get it
// restarts the map, the others join it.
void STDMETHODCALLTYPE CRateLink::StartSegment(IQMRateLinkClient* client) {
    CAutoLock lock(&m_lock);
    Member* member = FindLocked(client);
    if (member == nullptr) {
        return;
    }
    ++member->segments;
    // With two members at 0, the first call raises the map to 1 and restarts it; the second member
    // then reaches 1 and leaves the map alone.
    if (member->segments > m_segments) {
        m_segments = member->segments;
        m_map.Restart(EffectiveRateLocked());
    }
    client->OnLinkChanged(m_enable, m_rate);
}

HRESULT STDMETHODCALLTYPE CRateLink::ReadMap(QMRateMapPoint* points, ULONG capacity, ULONG* count) {
    RETURN_HR_IF_NULL(E_POINTER, points);
    RETURN_HR_IF_NULL(E_POINTER, count);
    CAutoLock lock(&m_lock);
    // With 5 points and room for 3, the copy starts at index 2. The count tells what was copied,
    // not what the map holds.
    const ULONG copied = static_cast<ULONG>(std::min<size_t>(m_map.Count(), capacity));
    // The newest points count: a short buffer gets the tail.
    std::copy(m_map.Points() + (m_map.Count() - copied), m_map.Points() + m_map.Count(), points);
    *count = copied;
    return S_OK;
}

REFERENCE_TIME STDMETHODCALLTYPE CRateLink::MapInput(REFERENCE_TIME time) {
    // A change can shift the whole point array, so even a lookup needs the lock.
    CAutoLock lock(&m_lock);
    return m_map.Map(time);
}

REFERENCE_TIME STDMETHODCALLTYPE CRateLink::MapOutput(REFERENCE_TIME time) {
    CAutoLock lock(&m_lock);
    return m_map.Unmap(time);
}
