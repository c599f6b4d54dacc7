/*
 * Creates the audio tempo filter, answers its interface queries and settles formats and buffers
 * before streaming starts. SetMediaType reads the input type into m_format, and DecideBufferSize
 * takes its frame size from there, so the input type has to be set first. CheckTransform holds the
 * output to the same type, which lets one format describe both sides. Stored settings are loaded
 * at construction, and the stream methods hand saving and loading to the persistence member.
 */
#include "audiofilter/AudioTempo.h"

#include <new>

#include "audiofilter/AudioTempoOutputPin.h"
#include "automation/RateSettings.h"
#include "baseclasses/TransformInputPin.h"
#include "common/FilterName.h"
#include "common/SettingsKey.h"
#include "diag/Trace.h"
#include "platform/ComBoundary.h"
#include "platform/ResultMacros.h"

namespace {

// Output buffers hold at least this share of a second, so a slow rate's output of one input
// sample needs few of them.
constexpr DWORD kOutputBufferDivisor = 10;
constexpr long kMinimumOutputBuffers = 4;

// The stream type the common automation interface answers for both pins.
constexpr LONG kAudioStreamType = 2;

} // namespace

CUnknown* CAudioTempo::CreateInstance(IUnknown* outer, HRESULT* phr) {
    TracePrint("\nCAudioTempo::CreateInstance\n");
    // A constructor that runs out of memory leaves no object behind.
    CAudioTempo* filter = nullptr;
    // The nothrow form covers only a failed allocation; an exception from the constructor ends up
    // in hr, and filter stays null because the assignment never happens. A constructor that
    // reports failure through phr without throwing still yields an object, so a caller has to look
    // at both results.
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
    : CTransformFilter(kAudioTempoFilterName, outer, CLSID_QMAAudioTempo),
      CPersistStream(outer, phr),
      CRateFilterAutomation(kAudioTempoSettingsKeyPath, "CAudioTempo", kAudioStreamType, phr) {
    TraceFlags |= TRACE_THREAD_ID;
    TracePrint("\nCAudioTempo::CAudioTempo\n");
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    // Gives the engine a segment starting at 0 before any NewSegment arrives; the mapped times are
    // not needed here.
    m_engine.ResetSegment(0, 0, &start, &stop);
    // Without stored settings the defaults of the load stand.
    LoadSettings();
}

CAudioTempo::~CAudioTempo() {
    TracePrint("\nCAudioTempo::~CAudioTempo\n");
}

// Each cast picks the one base whose method table matches the requested interface. IDispatch is
// answered through IQMVDynRateCtrl, and unlisted interfaces fall through to the transform base.
STDMETHODIMP CAudioTempo::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    if (riid == IID_IQMAVBase) {
        return GetInterface(static_cast<IQMAVBase*>(this), ppv);
    }
    if (riid == IID_IQMVDynRateCtrl || riid == IID_IDispatch) {
        return GetInterface(static_cast<IQMVDynRateCtrl*>(this), ppv);
    }
    if (riid == IID_IPersistStream) {
        return GetInterface(static_cast<IPersistStream*>(this), ppv);
    }
    if (riid == IID_IQMMCommon || riid == IID_IQMMCommon1) {
        return GetInterface(static_cast<IQMMCommon*>(this), ppv);
    }
    if (riid == IID_ISpecifyPropertyPages) {
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    }
    if (riid == IID_IQMRateLinkMember) {
        return GetInterface(static_cast<IQMRateLinkMember*>(this), ppv);
    }
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

// A failed allocation returns null without writing phr, so the caller has to test the pointer too.
CTransformInputPin* CAudioTempo::CreateInputPin(HRESULT* phr) {
    return new (std::nothrow) CTransformInputPin("CAudioTempo input pin", this, phr, L"Input");
}

CTransformOutputPin* CAudioTempo::CreateOutputPin(HRESULT* phr) {
    return new (std::nothrow) CAudioTempoOutputPin(this, phr);
}

HRESULT CAudioTempo::CheckInputType(const CMediaType* type) {
    RETURN_HR_IF_NULL(E_POINTER, type);
    // Reads into a local, so a type that is merely proposed leaves m_format alone.
    AudioFormat format;
    return ReadAudioFormat(*type, &format);
}

// The output carries the input's type unchanged.
HRESULT CAudioTempo::CheckTransform(const CMediaType* in, const CMediaType* out) {
    RETURN_HR_IF_NULL(E_POINTER, in);
    RETURN_HR_IF_NULL(E_POINTER, out);
    return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAudioTempo::GetMediaType(int position, CMediaType* type) {
    RETURN_HR_IF_NULL(E_POINTER, type);
    if (position < 0) {
        return E_INVALIDARG;
    }
    // The one type on offer, at position 0, is the input's current type; higher positions end the
    // enumeration.
    if (position > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return type->Set(m_pInput->CurrentMediaType());
}

HRESULT CAudioTempo::SetMediaType(PIN_DIRECTION direction, const CMediaType* type) {
    // The output direction needs no work, since its type equals the input's.
    if (direction == PINDIR_INPUT && type != nullptr) {
        RETURN_IF_FAILED(ReadAudioFormat(*type, &m_format));
    }
    return S_OK;
}

// Buffers of at least the input's size and a tenth of a second, whole frames each.
HRESULT CAudioTempo::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // One buffer of one byte stands in when the input has no allocator, so the minimums below
    // decide.
    ALLOCATOR_PROPERTIES input{1, 1, 1, 0};
    IMemAllocator* inputAllocator = m_pInput != nullptr ? m_pInput->PeekAllocator() : nullptr;
    if (inputAllocator != nullptr) {
        RETURN_IF_FAILED(inputAllocator->GetProperties(&input));
    }
    const long frameBytes = m_format.blockAlign != 0 ? m_format.blockAlign : 1;
    // At 44100 Hz with 4-byte frames this is 4410 * 4 = 17640 bytes.
    long bytes = static_cast<long>(m_format.samplesPerSecond / kOutputBufferDivisor) * frameBytes;
    if (bytes < input.cbBuffer) {
        bytes = input.cbBuffer;
    }
    // Rounds up to whole frames: 20001 bytes with 4-byte frames become 20004.
    request->cbBuffer = (bytes + frameBytes - 1) / frameBytes * frameBytes;
    request->cBuffers =
        input.cBuffers > kMinimumOutputBuffers ? input.cBuffers : kMinimumOutputBuffers;
    request->cbAlign = 1;
    request->cbPrefix = 0;
    ALLOCATOR_PROPERTIES granted{};
    RETURN_IF_FAILED(allocator->SetProperties(request, &granted));
    // An allocator may grant less than requested. One buffer holding one frame is enough, because
    // delivery loops over as many buffers as it needs.
    return granted.cbBuffer >= frameBytes && granted.cBuffers >= 1 ? S_OK : E_FAIL;
}

STDMETHODIMP CAudioTempo::GetPages(CAUUID* pages) {
    TracePrint("\nCAudioTempo::GetPages\n");
    RETURN_HR_IF_NULL(E_POINTER, pages);
    pages->cElems = 2;
    // The caller frees the array with CoTaskMemFree; on failure the count goes back to 0 so that
    // it never promises elements.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(2 * sizeof(GUID)));
    if (pages->pElems == nullptr) {
        pages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pages->pElems[0] = CLSID_AudioTempoPropertyPage;
    pages->pElems[1] = CLSID_AudioTempoAboutPage;
    return S_OK;
}

STDMETHODIMP CAudioTempo::GetFilterName(BSTR* name) {
    // The caller owns the returned string and frees it with SysFreeString.
    RETURN_HR_IF_NULL(E_POINTER, name);
    *name = SysAllocString(kAudioTempoFilterWideName);
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CAudioTempo::GetPersistClassID(CLSID* clsid) {
    *clsid = CLSID_QMAAudioTempo;
    return S_OK;
}

HRESULT CAudioTempo::WriteToStream(IStream* stream) {
    return m_persistence.SaveStream(stream, this);
}

HRESULT CAudioTempo::ReadFromStream(IStream* stream) {
    return m_persistence.LoadStream(stream, this);
}

int CAudioTempo::SizeMax() {
    return kRateSettingsStreamBytes;
}
