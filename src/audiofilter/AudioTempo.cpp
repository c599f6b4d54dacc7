#include "audiofilter/AudioTempo.h"

#include <new>

#include "common/FilterName.h"
#include "common/RateRange.h"
#include "common/SettingsKey.h"
#include "platform/ComBoundary.h"
#include "platform/ResultMacros.h"

namespace {

constexpr LONG kAudioStreamType = 2;

HRESULT AllocateName(const wchar_t* text, BSTR* name) {
    RETURN_HR_IF_NULL(E_POINTER, name);
    *name = SysAllocString(text);
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CheckPinIndex(LONG index, const void* result) {
    if (index != 0) {
        return E_INVALIDARG;
    }
    return result != nullptr ? S_OK : E_POINTER;
}

} // namespace

CUnknown* CAudioTempo::CreateInstance(IUnknown* outer, HRESULT* phr) {
    CAudioTempo* filter = nullptr;
    const HRESULT hr = CallAtComBoundary([&] {
        filter = new (std::nothrow) CAudioTempo(outer, phr);
        return filter != nullptr ? S_OK : E_OUTOFMEMORY;
    });
    if (FAILED(hr) && phr != nullptr) {
        *phr = hr;
    }
    return filter;
}

CAudioTempo::CAudioTempo(IUnknown* outer, HRESULT* phr)
    : CBaseFilter(kAudioTempoFilterName, outer, &m_lock, CLSID_QMAAudioTempo),
      CQDAVCmnImp(kAudioTempoSettingsKeyPath, phr) {}

STDMETHODIMP CAudioTempo::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    if (riid == IID_IQMAVBase) {
        return GetInterface(static_cast<IQMAVBase*>(this), ppv);
    }
    if (riid == IID_IQMVDynRateCtrl || riid == IID_IDispatch) {
        return GetInterface(static_cast<IQMVDynRateCtrl*>(this), ppv);
    }
    if (riid == IID_IQMMCommon || riid == IID_IQMMCommon1) {
        return GetInterface(static_cast<IQMMCommon*>(this), ppv);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CAudioTempo::GetFilterName(BSTR* name) {
    return AllocateName(kAudioTempoFilterWideName, name);
}

STDMETHODIMP CAudioTempo::get_Enable(VARIANT_BOOL* enable) {
    RETURN_HR_IF_NULL(E_POINTER, enable);
    const CAutoLock lock(&m_lock);
    *enable = m_enable;
    return S_OK;
}

STDMETHODIMP CAudioTempo::put_Enable(VARIANT_BOOL enable) {
    const CAutoLock lock(&m_lock);
    m_enable = enable != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CAudioTempo::get_Rate(double* rate) {
    RETURN_HR_IF_NULL(E_POINTER, rate);
    const CAutoLock lock(&m_lock);
    *rate = m_rate;
    return S_OK;
}

STDMETHODIMP CAudioTempo::put_Rate(double rate) {
    if (!IsRateInRange(rate)) {
        return S_FALSE;
    }
    const CAutoLock lock(&m_lock);
    m_rate = rate;
    return S_OK;
}

STDMETHODIMP CAudioTempo::ResetToDefaultsEx(QMVDynRate_APILEVEL /*apiLevel*/) {
    const CAutoLock lock(&m_lock);
    m_enable = VARIANT_TRUE;
    m_rate = kDefaultRate;
    return S_OK;
}

STDMETHODIMP CAudioTempo::GetAdjustedDuration(LONGLONG* refTime) {
    RETURN_HR_IF_NULL(E_POINTER, refTime);
    const CAutoLock lock(&m_lock);
    if (m_enable != VARIANT_FALSE) {
        *refTime = static_cast<LONGLONG>(static_cast<double>(*refTime) / m_rate);
    }
    return S_OK;
}

STDMETHODIMP CAudioTempo::get_FilterName(BSTR* name) {
    return GetFilterName(name);
}

STDMETHODIMP CAudioTempo::get_InputPinsCount(LONG* count) {
    RETURN_HR_IF_NULL(E_POINTER, count);
    *count = 1;
    return S_OK;
}

STDMETHODIMP CAudioTempo::get_OutputPinsCount(LONG* count) {
    RETURN_HR_IF_NULL(E_POINTER, count);
    *count = 1;
    return S_OK;
}

STDMETHODIMP CAudioTempo::get_InputPinName(LONG index, BSTR* name) {
    RETURN_IF_FAILED(CheckPinIndex(index, name));
    return AllocateName(L"Input", name);
}

STDMETHODIMP CAudioTempo::get_OutputPinName(LONG index, BSTR* name) {
    RETURN_IF_FAILED(CheckPinIndex(index, name));
    return AllocateName(L"Output", name);
}

STDMETHODIMP CAudioTempo::get_IsQORLInputPinConnected(LONG index, VARIANT_BOOL* connected) {
    RETURN_IF_FAILED(CheckPinIndex(index, connected));
    *connected = VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CAudioTempo::get_IsQORLOutputPinConnected(LONG index, VARIANT_BOOL* connected) {
    RETURN_IF_FAILED(CheckPinIndex(index, connected));
    *connected = VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CAudioTempo::get_InputPinStreamType(LONG index, LONG* type) {
    RETURN_IF_FAILED(CheckPinIndex(index, type));
    *type = kAudioStreamType;
    return S_OK;
}

STDMETHODIMP CAudioTempo::get_OutputPinStreamType(LONG index, LONG* type) {
    RETURN_IF_FAILED(CheckPinIndex(index, type));
    *type = kAudioStreamType;
    return S_OK;
}

HRESULT CAudioTempo::Serialize(CQKArchive* /*archive*/) {
    return S_OK;
}
