#include "baseclasses/BaseFilter.h"

#include <evcode.h>
#include <vfwmsgs.h>
#include <cwchar>
#include <wrl/client.h>

#include "baseclasses/BasePin.h"
#include "baseclasses/EnumPins.h"
#include "platform/ResultMacros.h"

using Microsoft::WRL::ComPtr;

namespace {

// A copy of `text` in a new[] array; null for a null text.
WCHAR* DuplicateString(LPCWSTR text) {
    // Null in gives null out, so a caller must look at its own input to tell a missing text from a
    // failed allocation, as JoinFilterGraph does.
    if (text == nullptr) {
        return nullptr;
    }
    const size_t length = std::wcslen(text);
    auto* copy = new (std::nothrow) WCHAR[length + 1];
    if (copy != nullptr) {
        std::wmemcpy(copy, text, length + 1);
    }
    return copy;
}

} // namespace

// The lock is kept as a pointer and not owned, so it must outlive the filter.
CBaseFilter::CBaseFilter(const char* objectName, IUnknown* outer, CCritSec* lock, REFCLSID clsid)
    : CUnknown(objectName, outer), m_clsid(clsid), m_pLock(lock) {}

CBaseFilter::CBaseFilter(const char* objectName, IUnknown* outer, CCritSec* lock, REFCLSID clsid,
                         HRESULT* phr)
    : CBaseFilter(objectName, outer, lock, clsid) {
    (void)phr; // nothing here can fail; the signature matches the other bases
}

CBaseFilter::~CBaseFilter() {
    delete[] m_pName;
}

// Interfaces not named here, IUnknown among them, are left to CUnknown.
STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    if (riid == IID_IBaseFilter) {
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    }
    if (riid == IID_IMediaFilter) {
        return GetInterface(static_cast<IMediaFilter*>(this), ppv);
    }
    if (riid == IID_IPersist) {
        return GetInterface(static_cast<IPersist*>(this), ppv);
    }
    if (riid == IID_IAMovieSetup) {
        return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* clsid) {
    RETURN_HR_IF_NULL(E_POINTER, clsid);
    *clsid = m_clsid;
    return S_OK;
}

// Stopping goes through even when a pin fails: the remaining pins are still deactivated and the
// state becomes stopped, with the failure only returned. Calling it on a stopped filter touches no
// pin.
STDMETHODIMP CBaseFilter::Stop() {
    CAutoLock lock(m_pLock);
    HRESULT result = S_OK;
    if (m_State != State_Stopped) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin == nullptr || !pin->IsConnected()) {
                continue;
            }
            // Every pin is deactivated; the first failure is reported.
            const HRESULT hr = pin->Inactive();
            if (FAILED(hr) && SUCCEEDED(result)) {
                result = hr;
            }
        }
    }
    m_State = State_Stopped;
    return result;
}

STDMETHODIMP CBaseFilter::Pause() {
    CAutoLock lock(m_pLock);
    // Pins are activated only when coming from stopped; going from running to paused changes just
    // the state.
    if (m_State == State_Stopped) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin == nullptr || !pin->IsConnected()) {
                continue;
            }
            // The first failure ends the call before m_State is set, so the filter still counts as
            // stopped.
            RETURN_IF_FAILED(pin->Active());
        }
    }
    m_State = State_Paused;
    return S_OK;
}

// A stopped filter passes through Pause first, so its pins are active before Run reaches them.
// Pause takes the same lock again, so the lock must allow re-entry by its own thread.
STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME start) {
    CAutoLock lock(m_pLock);
    // Stored before the state checks, so a Run on an already running filter still moves the start
    // time, though the pins are not told.
    m_tStart = start;
    if (m_State == State_Stopped) {
        // Through the virtual Pause, so derived filters see the start of streaming.
        RETURN_IF_FAILED(Pause());
    }
    if (m_State != State_Running) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin == nullptr || !pin->IsConnected()) {
                continue;
            }
            RETURN_IF_FAILED(pin->Run(start));
        }
    }
    m_State = State_Running;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetState(DWORD milliseconds, FILTER_STATE* state) {
    (void)milliseconds; // the state changes at once, nothing to wait for
    RETURN_HR_IF_NULL(E_POINTER, state);
    *state = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* clock) {
    CAutoLock lock(m_pLock);
    // The ComPtr takes a reference to the new clock and releases the old one; null leaves the
    // filter without a clock.
    m_pClock = clock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** clock) {
    RETURN_HR_IF_NULL(E_POINTER, clock);
    CAutoLock lock(m_pLock);
    // Gives the caller its own reference, or null with S_OK when no clock is set.
    return m_pClock.CopyTo(clock);
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** pins) {
    RETURN_HR_IF_NULL(E_POINTER, pins);
    auto* enumerator = new (std::nothrow) CEnumPins(this, nullptr);
    if (enumerator == nullptr) {
        *pins = nullptr;
        return E_OUTOFMEMORY;
    }
    return GetInterface(static_cast<IEnumPins*>(enumerator), reinterpret_cast<void**>(pins));
}

// Compares the id with the one each pin reports through QueryId, case included. Missing pins and
// pins whose id cannot be read are passed over, and the first match wins.
STDMETHODIMP CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
    RETURN_HR_IF_NULL(E_POINTER, id);
    RETURN_HR_IF_NULL(E_POINTER, pin);
    *pin = nullptr;
    CAutoLock lock(m_pLock);
    const int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* candidate = GetPin(i);
        if (candidate == nullptr) {
            continue;
        }
        LPWSTR candidateId = nullptr;
        if (FAILED(candidate->QueryId(&candidateId))) {
            continue;
        }
        const bool match = std::wcscmp(candidateId, id) == 0;
        // QueryId allocates the string for its caller, so it is freed here whether or not it
        // matched.
        CoTaskMemFree(candidateId);
        if (match) {
            return GetInterface(static_cast<IPin*>(candidate), reinterpret_cast<void**>(pin));
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
    RETURN_HR_IF_NULL(E_POINTER, info);
    CAutoLock lock(m_pLock);
    info->achName[0] = L'\0';
    if (m_pName != nullptr) {
        // wcsncpy adds no terminator when the name fills the space, so the last place is set by
        // hand. With MAX_FILTER_NAME at 128, at most 127 characters are kept.
        std::wcsncpy(info->achName, m_pName, MAX_FILTER_NAME - 1);
        info->achName[MAX_FILTER_NAME - 1] = L'\0';
    }
    info->pGraph = m_pGraph;
    if (m_pGraph != nullptr) {
        // The structure hands out a counted reference although the filter holds none, so the
        // caller must release pGraph when it is not null.
        m_pGraph->AddRef();
    }
    return S_OK;
}

// A null graph means the filter is leaving, and it clears both pointers. The graph holds
// references to its filters, so counting one back would form a cycle that keeps both alive.
STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    CAutoLock lock(m_pLock);
    m_pGraph = graph;
    m_pSink = nullptr;
    if (graph != nullptr) {
        // Kept without a reference, like the graph itself.
        ComPtr<IMediaEventSink> sink;
        if (SUCCEEDED(graph->QueryInterface(IID_PPV_ARGS(&sink)))) {
            m_pSink = sink.Get();
        }
    }
    // The old name goes before the copy is made, so after E_OUTOFMEMORY the filter has no name but
    // the graph pointers are already updated.
    delete[] m_pName;
    m_pName = DuplicateString(name);
    if (name != nullptr && m_pName == nullptr) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR* vendorInfo) {
    (void)vendorInfo;
    return E_NOTIMPL;
}

STDMETHODIMP CBaseFilter::Register() {
    return E_NOTIMPL;
}

STDMETHODIMP CBaseFilter::Unregister() {
    return E_NOTIMPL;
}

LONG CBaseFilter::GetPinVersion() {
    return m_PinVersion;
}

void CBaseFilter::IncrementPinVersion() {
    // Interlocked, so changes made on different threads at once are each counted without taking
    // the filter's lock.
    InterlockedIncrement(&m_PinVersion);
}

HRESULT CBaseFilter::NotifyEvent(long eventCode, LONG_PTR param1, LONG_PTR param2) {
    IMediaEventSink* sink = m_pSink;
    if (sink == nullptr) {
        return E_NOTIMPL;
    }
    // For EC_COMPLETE the caller's second parameter is replaced by this filter's IBaseFilter
    // pointer, which tells the graph who has finished. Other events pass through unchanged.
    if (eventCode == EC_COMPLETE) {
        param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    }
    return sink->Notify(eventCode, param1, param2);
}

// The media type is used only when the graph offers IFilterGraph2. The older Reconnect has no
// parameter for it, so there the type is ignored.
HRESULT CBaseFilter::ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* type) {
    if (m_pGraph == nullptr) {
        return E_NOINTERFACE;
    }
    ComPtr<IFilterGraph2> graph2;
    if (SUCCEEDED(m_pGraph->QueryInterface(IID_PPV_ARGS(&graph2)))) {
        return graph2->ReconnectEx(pin, type);
    }
    return m_pGraph->Reconnect(pin);
}

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& streamTime) {
    CAutoLock lock(m_pLock);
    if (!m_pClock) {
        return VFW_E_NO_CLOCK;
    }
    REFERENCE_TIME now = 0;
    RETURN_IF_FAILED(m_pClock->GetTime(&now));
    // Both times count 100-nanosecond units on the same clock: a clock at 5,000,000 and a start of
    // 3,000,000 give 2,000,000, or 0.2 seconds. Before the start time the result is negative.
    streamTime = now - m_tStart;
    return S_OK;
}
