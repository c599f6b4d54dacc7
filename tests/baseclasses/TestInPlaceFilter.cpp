/*
 * Decides which input types the test filter accepts, optionally adds 1 to the sample bytes, and
 * keeps counts and lock observations for tests to read. Tests set the refusals and the quality
 * answer; the overrides consult them when called.
 */
#include "TestInPlaceFilter.h"

#include <uuids.h>
#include <vfwmsgs.h>
#include <thread>

namespace {

// {3E8D2A41-7C5B-4F96-A1D3-5B0C9E7F2468}
const CLSID CLSID_TestInPlaceFilter = {
    0x3e8d2a41, 0x7c5b, 0x4f96, {0xa1, 0xd3, 0x5b, 0x0c, 0x9e, 0x7f, 0x24, 0x68}};

} // namespace

CTestInPlaceFilter::CTestInPlaceFilter(bool modifiesData)
    : CTransInPlaceFilter("Test in-place filter", nullptr, CLSID_TestInPlaceFilter, nullptr,
                          modifiesData) {}

// Keeps one entry per subtype: a repeated call replaces the answer, so the first match in
// CheckInputType is also the latest.
void CTestInPlaceFilter::RefuseSubtype(const GUID& subtype, HRESULT answer) {
    for (Refusal& refused : m_refused) {
        if (IsEqualGUID(subtype, refused.subtype)) {
            refused.answer = answer;
            return;
        }
    }
    m_refused.push_back({subtype, answer});
}

HRESULT CTestInPlaceFilter::CheckInputType(const CMediaType* type) {
    if (!IsEqualGUID(*type->Type(), MEDIATYPE_Video)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    for (const Refusal& refused : m_refused) {
        if (IsEqualGUID(*type->Subtype(), refused.subtype)) {
            return refused.answer;
        }
    }
    return S_OK;
}

HRESULT CTestInPlaceFilter::Transform(IMediaSample* sample) {
    // Counted before anything can return, so samples left unmodified and samples whose GetPointer
    // fails count too.
    InterlockedIncrement(&m_transforms);
    if (!ModifiesData()) {
        return S_OK;
    }
    BYTE* data = nullptr;
    const HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr)) {
        return hr;
    }
    const long length = sample->GetActualDataLength();
    for (long i = 0; i < length; ++i) {
        ++data[i];
    }
    return S_OK;
}

bool CTestInPlaceFilter::HeldElsewhere(CCritSec& lock) {
    bool held = false;
    // A critical section can be re-entered by its owner, so trying it on the calling thread would
    // succeed even while held. The unlock also has to happen on the probing thread.
    std::thread probe([&] {
        held = !lock.TryLock();
        if (!held) {
            lock.Unlock();
        }
    });
    probe.join();
    return held;
}

HRESULT CTestInPlaceFilter::StartStreaming() {
    ++m_starts;
    if (!HeldElsewhere(m_csFilter) || !HeldElsewhere(m_csReceive)) {
        m_locksHeldAtStart = false;
    }
    return S_OK;
}

HRESULT CTestInPlaceFilter::StopStreaming() {
    ++m_stops;
    return S_OK;
}

HRESULT CTestInPlaceFilter::AlterQuality(Quality quality) {
    m_quality.Add(nullptr, quality);
    return m_alterQualityAnswer;
}
