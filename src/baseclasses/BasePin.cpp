#include "baseclasses/BasePin.h"

#include <vfwmsgs.h>
#include <cstring>
#include <cwchar>
#include <new>
#include <wrl/client.h>

#include "baseclasses/BaseFilter.h"
#include "baseclasses/EnumMediaTypes.h"
#include "platform/ResultMacros.h"

using Microsoft::WRL::ComPtr;

namespace {

// Errors that only say "this type did not fit"; any other error is worth reporting.
bool IsTypeRefusal(HRESULT hr) {
    return hr == VFW_E_TYPE_NOT_ACCEPTED || hr == VFW_E_NO_ACCEPTABLE_TYPES || hr == E_FAIL ||
           hr == E_INVALIDARG;
}

// The refusal code for a type check that answered something other than S_OK: the general
// answers become VFW_E_TYPE_NOT_ACCEPTED, which peers expect; specific errors pass through.
HRESULT AsRefusal(HRESULT hr) {
    // S_FALSE from a type check must become a failure here, because callers that use SUCCEEDED
    // would otherwise take the connection as made. VFW_E_NO_ACCEPTABLE_TYPES, for example, passes
    // through unchanged.
    return SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG ? VFW_E_TYPE_NOT_ACCEPTED : hr;
}

} // namespace

// *phr is written only when copying the name fails, so the caller has to set it to S_OK
// beforehand.
CBasePin::CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr,
                   LPCWSTR pinName, PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr), m_dir(direction), m_pLock(lock), m_pFilter(filter) {
    if (pinName != nullptr) {
        const size_t length = std::wcslen(pinName);
        m_pName = new (std::nothrow) WCHAR[length + 1];
        if (m_pName != nullptr) {
            std::wmemcpy(m_pName, pinName, length + 1);
        } else if (phr != nullptr) {
            *phr = E_OUTOFMEMORY;
        }
    }
}

CBasePin::~CBasePin() {
    m_Connected.Reset();
    delete[] m_pName;
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    if (riid == IID_IPin) {
        return GetInterface(static_cast<IPin*>(this), ppv);
    }
    if (riid == IID_IQualityControl) {
        return GetInterface(static_cast<IQualityControl*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// References to the pin are counted on the filter, so a client holding only a pin keeps the whole
// filter alive. The pin is therefore never deleted by its own Release; its lifetime is up to its
// owner.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() {
    return m_pFilter->AddRef();
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() {
    return m_pFilter->Release();
}

bool CBasePin::IsStopped() const {
    return m_pFilter->IsStopped();
}

STDMETHODIMP CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    RETURN_HR_IF_NULL(E_POINTER, receivePin);
    CAutoLock lock(m_pLock);
    if (m_Connected) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (!IsStopped() && !m_bCanReconnectWhenActive) {
        return VFW_E_NOT_STOPPED;
    }
    if (type == nullptr) {
        return AgreeMediaType(receivePin, nullptr);
    }
    CMediaType partial;
    if (FAILED(partial.Set(*type))) {
        return E_OUTOFMEMORY;
    }
    return AgreeMediaType(receivePin, &partial);
}

// A fully specified type is tried once as it stands, with no search. Otherwise both pins' type
// lists are searched, and a partial type serves as a filter on them.
HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* partial) {
    if (partial != nullptr && !partial->IsPartiallySpecified()) {
        return AttemptConnection(receivePin, partial);
    }
    HRESULT reported = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int pass = 0; pass < 2; ++pass) {
        // With m_bTryMyTypesFirst true, pass 0 uses this pin's types and pass 1 the peer's; with
        // false the comparison reverses the order.
        const bool mine = (pass == 0) == m_bTryMyTypesFirst;
        ComPtr<IEnumMediaTypes> types;
        const HRESULT listed = mine ? EnumMediaTypes(&types) : receivePin->EnumMediaTypes(&types);
        if (FAILED(listed) || !types) {
            // A side that cannot list its types does not end the search, since the other list may
            // still hold a match.
            continue;
        }
        const HRESULT hr = TryMediaTypes(receivePin, partial, types.Get());
        if (SUCCEEDED(hr)) {
            return S_OK;
        }
        // Only the first specific error is kept; later ones and plain refusals do not overwrite
        // it.
        if (!IsTypeRefusal(hr) && reported == VFW_E_NO_ACCEPTABLE_TYPES) {
            reported = hr;
        }
    }
    return reported;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial,
                                IEnumMediaTypes* types) {
    HRESULT reported = VFW_E_NO_ACCEPTABLE_TYPES;
    if (FAILED(types->Reset())) {
        return reported;
    }
    for (;;) {
        AM_MEDIA_TYPE* next = nullptr;
        ULONG fetched = 0;
        if (types->Next(1, &next, &fetched) != S_OK || fetched != 1 || next == nullptr) {
            break;
        }
        CMediaType candidate;
        const HRESULT copied = candidate.Set(*next);
        // Next passes ownership of the type to the caller. Freeing it before looking at the copy's
        // result covers the success and the failure path alike.
        DeleteMediaType(next);
        if (FAILED(copied)) {
            return E_OUTOFMEMORY;
        }
        if (partial != nullptr && !candidate.MatchesPartial(partial)) {
            continue;
        }
        const HRESULT hr = AttemptConnection(receivePin, &candidate);
        if (SUCCEEDED(hr)) {
            return S_OK;
        }
        if (!IsTypeRefusal(hr) && reported == VFW_E_NO_ACCEPTABLE_TYPES) {
            reported = hr;
        }
    }
    return reported;
}

HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        // CheckConnect may already have acquired something, as CBaseOutputPin does with the peer's
        // IMemInputPin, so BreakConnect runs even though no connection was made.
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(type);
    if (hr != S_OK) {
        BreakConnect();
        return AsRefusal(hr);
    }
    // The peer is recorded before ReceiveConnection and CompleteConnect run, so anything they call
    // can already find it through ConnectedTo.
    SetConnected(receivePin);
    hr = SetMediaType(type);
    if (SUCCEEDED(hr)) {
        hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), type);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(receivePin);
            if (SUCCEEDED(hr)) {
                return S_OK;
            }
            // The other side agreed already; undo its half.
            receivePin->Disconnect();
        }
    }
    // Here the peer is cleared before BreakConnect, while DisconnectInternal does it the other way
    // round. A BreakConnect override must therefore cope with m_Connected being null, and also
    // with CompleteConnect never having succeeded.
    SetConnected(nullptr);
    BreakConnect();
    m_mt.InitMediaType();
    return hr;
}

// The previous peer is released outside the lock, when `next` goes.
void CBasePin::SetConnected(IPin* peer) {
    // The order of these two declarations matters: locals are destroyed in reverse, so the lock is
    // left before `next` drops the old peer, whose Release can run code outside this class.
    ComPtr<IPin> next(peer);
    CAutoLock lock(&m_connectionLock);
    m_Connected.Swap(next);
}

// The accepting side's counterpart of AttemptConnection. On failure it undoes only its own half;
// the error it returns makes the connecting pin roll back the other.
STDMETHODIMP CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    RETURN_HR_IF_NULL(E_POINTER, connector);
    RETURN_HR_IF_NULL(E_POINTER, type);
    CAutoLock lock(m_pLock);
    if (m_Connected) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (!IsStopped() && !m_bCanReconnectWhenActive) {
        return VFW_E_NOT_STOPPED;
    }
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType offered;
    if (FAILED(offered.Set(*type))) {
        BreakConnect();
        return E_OUTOFMEMORY;
    }
    hr = CheckMediaType(&offered);
    if (hr != S_OK) {
        BreakConnect();
        return AsRefusal(hr);
    }
    SetConnected(connector);
    hr = SetMediaType(&offered);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(connector);
        if (SUCCEEDED(hr)) {
            return S_OK;
        }
    }
    SetConnected(nullptr);
    BreakConnect();
    m_mt.InitMediaType();
    return hr;
}

STDMETHODIMP CBasePin::Disconnect() {
    CAutoLock lock(m_pLock);
    if (!IsStopped()) {
        return VFW_E_NOT_STOPPED;
    }
    return DisconnectInternal();
}

HRESULT CBasePin::DisconnectInternal() {
    // Disconnect already holds this lock when it gets here, so the lock must allow the same thread
    // to enter twice. Direct callers skip the stopped check and get S_FALSE if there was no
    // connection.
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        return S_FALSE;
    }
    // The peer is still recorded at this point, so an override can use m_Connected while it cleans
    // up.
    BreakConnect();
    SetConnected(nullptr);
    m_mt.InitMediaType();
    return S_OK;
}

// Takes only the connection lock: seeking and quality calls ask for the peer from
// streaming threads that may hold the receive lock while a state change holds the
// filter lock and waits for it.
STDMETHODIMP CBasePin::ConnectedTo(IPin** pin) {
    RETURN_HR_IF_NULL(E_POINTER, pin);
    CAutoLock lock(&m_connectionLock);
    *pin = nullptr;
    if (!m_Connected) {
        return VFW_E_NOT_CONNECTED;
    }
    return m_Connected.CopyTo(pin);
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    RETURN_HR_IF_NULL(E_POINTER, type);
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        *type = AM_MEDIA_TYPE{};
        return VFW_E_NOT_CONNECTED;
    }
    // The caller receives its own copy, including the format block, and has to free it.
    return CopyMediaType(type, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* info) {
    RETURN_HR_IF_NULL(E_POINTER, info);
    info->pFilter = m_pFilter;
    // This reference belongs to the caller, who must release info->pFilter.
    m_pFilter->AddRef();
    info->achName[0] = L'\0';
    if (m_pName != nullptr) {
        // wcsncpy adds no terminator when it cuts a name short, hence the explicit one below. With
        // MAX_PIN_NAME at 128, a name of 200 characters is reduced to 127 plus the terminator.
        std::wcsncpy(info->achName, m_pName, MAX_PIN_NAME - 1);
        info->achName[MAX_PIN_NAME - 1] = L'\0';
    }
    info->dir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* direction) {
    RETURN_HR_IF_NULL(E_POINTER, direction);
    *direction = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* id) {
    RETURN_HR_IF_NULL(E_POINTER, id);
    return CopyPinId(m_pName != nullptr ? m_pName : L"", id);
}

HRESULT CBasePin::CopyPinId(LPCWSTR text, LPWSTR* id) {
    // The terminator is included: a two-character name takes (2 + 1) * 2 = 6 bytes. The caller
    // frees the block with CoTaskMemFree.
    const size_t bytes = (std::wcslen(text) + 1) * sizeof(WCHAR);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*id == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(*id, text, bytes);
    return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
    RETURN_HR_IF_NULL(E_POINTER, type);
    CMediaType offered;
    if (FAILED(offered.Set(*type))) {
        return E_OUTOFMEMORY;
    }
    // Every answer other than S_OK, errors included, becomes S_FALSE, so the caller gets a plain
    // yes or no.
    return CheckMediaType(&offered) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
    RETURN_HR_IF_NULL(E_POINTER, types);
    auto* enumerator = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    if (enumerator == nullptr) {
        *types = nullptr;
        return E_OUTOFMEMORY;
    }
    return GetInterface(static_cast<IEnumMediaTypes*>(enumerator), reinterpret_cast<void**>(types));
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin** pins, ULONG* count) {
    (void)pins;
    (void)count;
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::EndOfStream() {
    return S_OK;
}

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    // The segment is only recorded here; nothing is forwarded to another pin.
    m_tStart = start;
    m_tStop = stop;
    m_dRate = rate;
    return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter* sender, Quality quality) {
    (void)sender;
    (void)quality;
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::SetSink(IQualityControl* sink) {
    CAutoLock lock(m_pLock);
    // CBaseInputPin::PassNotify prefers this sink to the connected peer, and setting null restores
    // the route through the peer.
    m_pQSink = sink;
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) {
    return m_mt.Set(*type);
}

HRESULT CBasePin::GetMediaType(int position, CMediaType* type) {
    (void)type;
    // The base class offers no types. VFW_S_NO_MORE_ITEMS is a success code, so a caller must
    // compare with S_OK to learn whether it got one.
    return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::CheckConnect(IPin* pin) {
    PIN_DIRECTION otherDirection;
    RETURN_IF_FAILED(pin->QueryDirection(&otherDirection));
    // Two inputs or two outputs cannot be joined. Overrides that call this first, such as the one
    // in CBaseOutputPin, can rely on a peer of the opposite direction.
    return otherDirection == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin* receivePin) {
    (void)receivePin;
    return S_OK;
}

HRESULT CBasePin::BreakConnect() {
    return S_OK;
}

HRESULT CBasePin::Active() {
    return S_OK;
}

HRESULT CBasePin::Inactive() {
    // An earlier streaming error must not carry over into the next start. Overrides that do not
    // call this version have to clear the flag themselves, as both derived pins do.
    m_bRunTimeError = false;
    return S_OK;
}

HRESULT CBasePin::Run(REFERENCE_TIME start) {
    (void)start;
    return S_OK;
}

LONG CBasePin::GetMediaTypeVersion() {
    return m_TypeVersion;
}

void CBasePin::IncrementTypeVersion() {
    // Interlocked, so increments made by several threads at once are not lost without taking a
    // lock.
    InterlockedIncrement(&m_TypeVersion);
}
