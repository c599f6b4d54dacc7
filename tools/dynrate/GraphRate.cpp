/*
 * Sets the playing rate and keeps a record of where each change took effect. Prepare tries out the
 * schedule, sets the initial rate, checks the link when there is sound and starts the record;
 * Change then adds one entry per call. Prepare must succeed before the first Change, which reads
 * the last entry. The record is guarded by m_lock, so Applied can be called from another thread
 * while Change runs.
 */
#include "dynrate/GraphRate.h"

#include <cstdio>

#include "dynrate/MessageText.h"
#include "retiming/IQMRateLinkMember.h"

using Microsoft::WRL::ComPtr;

namespace {

std::string FormatRate(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", rate);
    return text;
}

// The link a filter shares; null while it is on its own.
ComPtr<IQMRateLink> LinkOf(IUnknown* filter) {
    ComPtr<IQMRateLinkMember> member;
    ComPtr<IQMRateLink> link;
    if (FAILED(filter->QueryInterface(IID_IQMRateLinkMember,
                                      reinterpret_cast<void**>(member.GetAddressOf()))) ||
        member->GetRateLink(link.GetAddressOf()) != S_OK) {
        // Another success code, such as S_FALSE, also counts as having no link.
        return nullptr;
    }
    return link;
}

} // namespace

HRESULT CGraphRate::Prepare(const CRateSchedule& schedule, std::string* error) {
    HRESULT hr = m_video->put_Enable(VARIANT_TRUE);
    if (FAILED(hr)) {
        *error = "cannot enable the filter (" + ResultText(hr) + ")";
        return hr;
    }
    // Trying every rate now lets Change ignore the result of put_Rate while the clip plays.
    for (const CRateSchedule::Change& change : schedule.Changes()) {
        if (m_video->put_Rate(change.rate) != S_OK) {
            *error =
                "the filter refuses rate " + FormatRate(change.rate) + " (it takes 0.01 to 10)";
            return E_INVALIDARG;
        }
    }
    // The trial above left the filter at the schedule's last rate, so the initial one is set
    // afterwards.
    hr = m_video->put_Rate(schedule.InitialRate());
    if (FAILED(hr)) {
        *error = "cannot set the initial rate (" + ResultText(hr) + ")";
        return hr;
    }
    if (m_audio) {
        hr = FindSharedLink(error);
        if (FAILED(hr)) {
            return hr;
        }
    }
    CAutoLock lock(&m_lock);
    // Replaces any earlier record; entry 0 keeps the list from being empty when Change calls
    // back().
    m_applied = {AppliedChange{CRateSchedule::Change{0, schedule.InitialRate()}, 0, 0}};
    return S_OK;
}

HRESULT CGraphRate::FindSharedLink(std::string* error) {
    const ComPtr<IQMRateLink> video = LinkOf(m_video.Get());
    const ComPtr<IQMRateLink> audio = LinkOf(m_audio.Get());
    // Two filters could each have a link of their own, so having one is not enough: both must
    // return the same object.
    if (video == nullptr || video.Get() != audio.Get()) {
        *error = "the audio tempo filter did not link with the rate filter, so one rate would "
                 "not reach both; check that both DLLs come from the same build, or leave the "
                 "sound out with --no-audio";
        return E_FAIL;
    }
    m_link = video;
    return S_OK;
}

AppliedChange CGraphRate::Change(const CRateSchedule::Change& change, REFERENCE_TIME videoInput,
                                 REFERENCE_TIME videoOutput) {
    // The filter took every scheduled rate before playing.
    m_video->put_Rate(change.rate);
    // The sample's end is the answer without a link, and the fallback when the map yields no
    // point.
    AppliedChange applied{change, videoInput, videoOutput};
    QMRateMapPoint points[1] = {};
    ULONG count = 0;
    // The newest point of the map is the one this change made or moved.
    if (m_link && m_link->ReadMap(points, 1, &count) == S_OK && count == 1) {
        applied.input = points[0].input;
        applied.output = points[0].output;
    }
    CAutoLock lock(&m_lock);
    // A change never takes effect before the one before it (a sample without times says 0).
    if (applied.input < m_applied.back().input) {
        // Input and output are taken together, so the entry still names one real point of the time
        // line.
        applied.input = m_applied.back().input;
        applied.output = m_applied.back().output;
    }
    m_applied.push_back(applied);
    return applied;
}

std::vector<AppliedChange> CGraphRate::Applied() const {
    CAutoLock lock(&m_lock);
    return m_applied;
}
