/*
 * Collects quality notifications behind one lock and hands out copies, so a test can read them
 * while filters go on notifying. The sink is a thin COM object around such a log: each
 * notification is stored and answered with S_OK.
 */
#include "support/TestQualitySink.h"

void QualityLog::Add(IBaseFilter* sender, const Quality& quality) {
    CAutoLock lock(&m_lock);
    m_records.push_back({sender, quality});
}

// The copy stays valid after a later Add or Clear.
std::vector<QualityRecord> QualityLog::Records() const {
    CAutoLock lock(&m_lock);
    return m_records;
}

size_t QualityLog::Count() const {
    CAutoLock lock(&m_lock);
    return m_records.size();
}

void QualityLog::Clear() {
    CAutoLock lock(&m_lock);
    m_records.clear();
}

CTestQualitySink::CTestQualitySink() : CUnknown("Test quality sink", nullptr) {}

STDMETHODIMP CTestQualitySink::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IQualityControl) {
        return GetInterface(static_cast<IQualityControl*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CTestQualitySink::Notify(IBaseFilter* sender, Quality quality) {
    m_log.Add(sender, quality);
    return S_OK;
}

// Notifications end at this sink, so it refuses to pass them on to another.
STDMETHODIMP CTestQualitySink::SetSink(IQualityControl* sink) {
    (void)sink;
    return E_NOTIMPL;
}
