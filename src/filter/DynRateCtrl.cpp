/*
 * Implements the filter's construction, its interface lookup and the hooks its transform base
 * class calls, and leaves the time arithmetic to m_engine. While pins connect, the input type
 * supplies the average frame time and the input allocator sets the size of the output one.
 * StartStreaming resets the engine and starts the quality thread, segments and samples then go
 * through the engine, and StopStreaming joins the thread. The engine is shared by the streaming
 * calls, the quality thread and the settings calls.
 */
#include "filter/DynRateCtrl.h"

#include <amvideo.h>

#include <cstddef>
#include <new>

#include "automation/RateSettings.h"
#include "baseclasses/FactoryTemplate.h"
#include "common/FilterName.h"
#include "common/SettingsKey.h"
#include "diag/Trace.h"
#include "filter/DynRateInputPin.h"
#include "filter/DynRateOutputPin.h"
#include "media/FormatBlock.h"
#include "media/MediaTypeConverter.h"
#include "platform/ComBoundary.h"
#include "platform/ResultMacros.h"

namespace {

// Every video format block the input accepts starts like a VIDEOINFOHEADER.
constexpr size_t kAvgTimePerFrameOffset = offsetof(VIDEOINFOHEADER, AvgTimePerFrame);
// Two RECTs of 16 bytes and two DWORDs of 4 precede the field: 16 + 16 + 4 + 4 = 40.
static_assert(kAvgTimePerFrameOffset == 40, "AvgTimePerFrame moved in VIDEOINFOHEADER");

// The stream type the common automation interface answers for both pins.
constexpr LONG kVideoStreamType = 1;

} // namespace

CUnknown* CDynRateCtrl::CreateInstance(IUnknown* outer, HRESULT* phr) {
    TracePrint("\nCDynRateCtrl::CreateInstance\n");
    // The constructor is private, but a lambda inside a member function may call it. With nothrow,
    // a failed allocation yields null instead of an exception.
    return NewComObject(phr, [&] { return new (std::nothrow) CDynRateCtrl(outer, phr); });
}

CDynRateCtrl::CDynRateCtrl(IUnknown* outer, HRESULT* phr)
    : CTransInPlaceFilter(kFilterName, outer, CLSID_QMVDynRateCtrl, phr, true),
      CPersistStream(outer, phr),
      CRateFilterAutomation(kSettingsKeyPath, "CDynRateCtrl", kVideoStreamType, phr) {
    TraceFlags |= TRACE_THREAD_ID;
    TracePrint("\nCDynRateCtrl::CDynRateCtrl\n");
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    // Gives the engine a segment before the first NewSegment arrives; the scaled bounds are not
    // needed here.
    m_engine.ResetSegment(0, 0, &start, &stop);
    // A new rate may end the quality thread's idle wait.
    m_engine.SetSettingsListener([](void* thread) { static_cast<CWorkerThread*>(thread)->Wake(); },
                                 &m_qualityThread);
    // Without stored settings the defaults of the load stand.
    LoadSettings();
}

CDynRateCtrl::~CDynRateCtrl() {
    TracePrint("\nCDynRateCtrl::~CDynRateCtrl\n");
    // Must happen in the destructor body, while the members and base classes that
    // QualityThreadProc uses still exist.
    m_qualityThread.StopAndJoin();
}

STDMETHODIMP CDynRateCtrl::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    RETURN_HR_IF_NULL(E_POINTER, ppv);
    if (riid == IID_IQMAVBase) {
        return GetInterface(static_cast<IQMAVBase*>(this), ppv);
    }
    // IDispatch is answered with the rate-control interface, so late-bound callers reach its
    // members. The casts matter, since each interface base has its own vtable pointer within the
    // object.
    if (riid == IID_IQMVDynRateCtrl || riid == IID_IDispatch) {
        return GetInterface(static_cast<IQMVDynRateCtrl*>(this), ppv);
    }
    if (riid == IID_IPersistStream) {
        return GetInterface(static_cast<IPersistStream*>(this), ppv);
    }
    if (riid == IID_IQMMCommon || riid == IID_IQMMCommon1) {
        return GetInterface(static_cast<IQMMCommon*>(this), ppv);
    }
    if (riid == IID_IQMRateLinkMember) {
        return GetInterface(static_cast<IQMRateLinkMember*>(this), ppv);
    }
    if (riid == IID_ISpecifyPropertyPages) {
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    }
    return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Pin 0 creates both pins; pin 1 is answered only once they exist.
CBasePin* CDynRateCtrl::GetPin(int n) {
    if (n == 0) {
        return CreatePins() ? m_pInput : nullptr;
    }
    return n == 1 ? m_pOutput : nullptr;
}

CTransformInputPin* CDynRateCtrl::CreateInputPin(HRESULT* phr) {
    return new (std::nothrow) CDynRateInputPin(this, phr);
}

CTransformOutputPin* CDynRateCtrl::CreateOutputPin(HRESULT* phr) {
    return new (std::nothrow) CDynRateOutputPin(this, phr);
}

HRESULT CDynRateCtrl::CheckInputType(const CMediaType* type) {
    return CMediaTypeConverter::IsValidInputMediaType(type);
}

HRESULT CDynRateCtrl::SetMediaType(PIN_DIRECTION direction, const CMediaType* type) {
    REFERENCE_TIME frameTime = 0;
    // Only the input type counts, and a format block that cannot be read leaves the previous frame
    // time standing. QualityTurn multiplies this value by the rate: 400000 units (40 ms) at rate 4
    // are reported as 1600000 late.
    if (direction == PINDIR_INPUT && type != nullptr &&
        FormatBlock(*type).Read(kAvgTimePerFrameOffset, &frameTime)) {
        m_engine.SetAverageFrameTime(frameTime);
    }
    return S_OK;
}

// The output allocator gets what the input allocator has, and must grant it.
HRESULT CDynRateCtrl::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // With no input connected, the request is for one buffer of one byte.
    ALLOCATOR_PROPERTIES input{1, 1, 0, 0};
    if (m_pInput != nullptr && m_pInput->IsConnected()) {
        IMemAllocator* inputAllocator = m_pInput->PeekAllocator();
        // The input can be connected before an allocator has been settled, and then there is
        // nothing to copy from.
        if (inputAllocator == nullptr) {
            return VFW_E_NO_ALLOCATOR;
        }
        RETURN_IF_FAILED(inputAllocator->GetProperties(&input));
    }
    request->cbBuffer = input.cbBuffer;
    request->cbAlign = input.cbAlign;
    // An input that reports 0 buffers still leads to a request for 1.
    request->cBuffers = input.cBuffers < 1 ? 1 : input.cBuffers;
    ALLOCATOR_PROPERTIES granted{};
    RETURN_IF_FAILED(allocator->SetProperties(request, &granted));
    // SetProperties may succeed and still grant less than was asked, so the result is compared as
    // well. If the input has 4 buffers and 3 are granted, this fails; a larger grant passes.
    if (granted.cBuffers < input.cBuffers || granted.cbBuffer < input.cbBuffer ||
        granted.cbAlign < input.cbAlign) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CDynRateCtrl::StartStreaming() {
    // The reset comes before the thread starts, so the first QualityTurn does not read the engine
    // as the last run left it.
    m_engine.ResetStream();
    // Without the thread the filter streams without quality messages.
    m_qualityThread.Start(QualityThreadProc, this);
    return S_OK;
}

// Ends the quality thread, so no thread outlives a stop.
HRESULT CDynRateCtrl::StopStreaming() {
    // The stopping caller holds the filter's state lock during this join. QualityThreadShouldEnd
    // therefore only tries that lock and gives up on a stop request; a blocking wait for it on the
    // quality thread would deadlock here.
    m_qualityThread.StopAndJoin();
    return S_OK;
}

HRESULT CDynRateCtrl::EndOfStream() {
    TracePrint("\nCDynRateCtrl::EndOfStream\n");
    return CTransInPlaceFilter::EndOfStream();
}

HRESULT CDynRateCtrl::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    REFERENCE_TIME scaledStart = 0;
    REFERENCE_TIME scaledStop = 0;
    m_engine.ResetSegment(start, stop, &scaledStart, &scaledStop);
    // Downstream gets the scaled bounds, to match the re-timed samples, while the segment's own
    // rate is passed on unchanged.
    return CTransInPlaceFilter::NewSegment(scaledStart, scaledStop, rate);
}

HRESULT CDynRateCtrl::Transform(IMediaSample* sample) {
    return m_engine.Transform(sample);
}

STDMETHODIMP CDynRateCtrl::GetPages(CAUUID* pages) {
    TracePrint("\nCDynRateCtrl::GetPages\n");
    RETURN_HR_IF_NULL(E_POINTER, pages);
    pages->cElems = 2;
    // The caller owns the array and releases it with CoTaskMemFree, so it must come from the COM
    // task allocator.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(2 * sizeof(GUID)));
    if (pages->pElems == nullptr) {
        return E_OUTOFMEMORY;
    }
    pages->pElems[0] = CLSID_DynRateCtrlPropertyPage;
    pages->pElems[1] = CLSID_DynRateAboutPage;
    return S_OK;
}

STDMETHODIMP CDynRateCtrl::GetFilterName(BSTR* name) {
    RETURN_HR_IF_NULL(E_POINTER, name);
    *name = SysAllocString(kFilterWideName);
    // The caller frees the string with SysFreeString. The source name is not empty, so null can
    // only mean that memory ran out.
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CDynRateCtrl::GetPersistClassID(CLSID* clsid) {
    *clsid = CLSID_QMVDynRateCtrl;
    return S_OK;
}

HRESULT CDynRateCtrl::WriteToStream(IStream* stream) {
    return m_persistence.SaveStream(stream, this);
}

HRESULT CDynRateCtrl::ReadFromStream(IStream* stream) {
    return m_persistence.LoadStream(stream, this);
}

// The stream form of the settings is fixed: the enable flag, then the rate.
int CDynRateCtrl::SizeMax() {
    // Callers use this bound to reserve space for the stream, so it must grow with any value added
    // to the stored settings.
    return kRateSettingsStreamBytes;
}
