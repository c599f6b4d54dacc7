#pragma once
#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include "automation/RateFilterAutomation.h"
#include "baseclasses/PersistStream.h"
#include "baseclasses/TransInPlaceFilter.h"
#include "common/Guids.h"
#include "platform/WorkerThread.h"
#include "retiming/GraphRateLink.h"
#include "retiming/IQMRateLinkMember.h"
#include "retiming/RateEngine.h"

// The rate-control filter: an in-place video transform that passes every sample
// through with its data unchanged and re-times it, so the stream plays at the
// chosen rate; above 3x it asks upstream to skip frames.
class CDynRateCtrl : public CTransInPlaceFilter,
                     public CPersistStream,
                     public ISpecifyPropertyPages,
                     public IQMAVBase,
                     public IQMRateLinkMember,
                     public CRateFilterAutomation {
public:
    // Creation function of the module's factory table.
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* phr);

    ~CDynRateCtrl() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // In-place transform hooks.
    CBasePin* GetPin(int n) override;
    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT AlterQuality(Quality quality) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
    HRESULT EndOfStream() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT Transform(IMediaSample* sample) override;

    // Joining a graph links the filter with the graph's other rate filters, leaving it
    // unlinks; pausing from stopped looks again, for filters added since.
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP Pause() override;

    // IQMRateLinkMember
    STDMETHODIMP GetLinkRole(QMRateLinkRole* role) override;
    STDMETHODIMP GetRateLink(IQMRateLink** link) override;
    STDMETHODIMP SetRateLink(IQMRateLink* link) override;
    STDMETHODIMP GetRateSettings(VARIANT_BOOL* enable, double* rate) override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override;

    // IQMAVBase
    STDMETHODIMP GetFilterName(BSTR* name) override;

    // IQMMCommon answers about the video format.
    STDMETHODIMP get_InWidth(LONG index, LONG* value) override;
    STDMETHODIMP get_InHeight(LONG index, LONG* value) override;
    STDMETHODIMP get_OutWidth(LONG index, LONG* value) override;
    STDMETHODIMP get_OutHeight(LONG index, LONG* value) override;
    STDMETHODIMP get_InBits(LONG index, LONG* value) override;
    STDMETHODIMP get_OutBits(LONG index, LONG* value) override;

    // The re-timing engine, for the automation answers, the pins, the seeking pass-through
    // and tests.
    CRateEngine& Engine() override { return m_engine; }

protected:
    CTransformInputPin* CreateInputPin(HRESULT* phr) override;
    CTransformOutputPin* CreateOutputPin(HRESULT* phr) override;

    // CPersistStream
    HRESULT GetPersistClassID(CLSID* clsid) override;
    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;
    int SizeMax() override;

    // CRateFilterAutomation: the pins as they are, none created for an answer.
    CBasePin* AnsweredPin(int n) override { return ExistingPin(n); }
    IFilterGraph* AnsweredGraph() override { return m_pGraph; }

private:
    CDynRateCtrl(IUnknown* outer, HRESULT* phr);

    static void QualityThreadProc(void* filter, CWorkerThread& thread);
    // One quality message upstream when the effective rate is above 3; answers
    // how long to sleep before the next turn.
    DWORD QualityTurn();
    // Whether the filter is stopped; false when the stop request came first.
    bool QualityThreadShouldEnd(CWorkerThread& thread);

    // Size properties read from a pin's connection format.
    enum class FormatField { Width, Height, BitCount };
    HRESULT ReadConnectionFormat(CBasePin* pin, LONG index, FormatField field, LONG* value);

    // Links with the graph's other rate filters; alone when there are none.
    void LinkWithGraph(LinkSettingsFrom settingsFrom);

    CRateEngine m_engine;
    CWorkerThread m_qualityThread;
};
