#pragma once
#include <windows.h>
#include <strmif.h>

#include <vector>

#include "baseclasses/Unknown.h"
#include "platform/CritSec.h"

// One quality notification as it arrived.
struct QualityRecord {
    IBaseFilter* sender; // compared only, never called
    Quality quality;
};

// Quality notifications collected from any thread.
class QualityLog {
public:
    void Add(IBaseFilter* sender, const Quality& quality);
    std::vector<QualityRecord> Records() const;
    size_t Count() const;
    void Clear();

private:
    mutable CCritSec m_lock{"TestQualitySink.h: QualityLog.m_lock"};
    std::vector<QualityRecord> m_records;
};

// An IQualityControl that records every notification, for IQualityControl::SetSink.
class CTestQualitySink : public CUnknown, public IQualityControl {
public:
    CTestQualitySink();

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP Notify(IBaseFilter* sender, Quality quality) override;
    STDMETHODIMP SetSink(IQualityControl* sink) override;

    const QualityLog& Log() const { return m_log; }

private:
    QualityLog m_log;
};
