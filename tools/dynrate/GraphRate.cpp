#include "dynrate/GraphRate.h"

#include <cstdio>

#include "dynrate/MessageText.h"

namespace {

std::string FormatRate(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", rate);
    return text;
}

} // namespace

HRESULT CGraphRate::Prepare(const CRateSchedule& schedule, std::string* error) {
    const struct {
        IQMVDynRateCtrl* control;
        const char* name;
    } filters[] = {{m_video.Get(), "the filter"}, {m_audio.Get(), "the audio tempo filter"}};
    for (const auto& filter : filters) {
        if (filter.control == nullptr) {
            continue;
        }
        HRESULT hr = filter.control->put_Enable(VARIANT_TRUE);
        if (FAILED(hr)) {
            *error = std::string("cannot enable ") + filter.name + " (" + ResultText(hr) + ")";
            return hr;
        }
        for (const CRateSchedule::Change& change : schedule.Changes()) {
            if (filter.control->put_Rate(change.rate) != S_OK) {
                *error = std::string(filter.name) + " refuses rate " + FormatRate(change.rate) +
                         " (it takes 0.01 to 10)";
                return E_INVALIDARG;
            }
        }
        hr = filter.control->put_Rate(schedule.InitialRate());
        if (FAILED(hr)) {
            *error = "cannot set the initial rate (" + ResultText(hr) + ")";
            return hr;
        }
    }
    m_rate = schedule.InitialRate();
    m_audioRate = schedule.InitialRate();
    CAutoLock lock(&m_lock);
    m_postedRate = schedule.InitialRate();
    m_applied = {CRateSchedule::Change{0, schedule.InitialRate()}};
    return S_OK;
}

void CGraphRate::Change(const CRateSchedule::Change& change) {
    // The filters took every scheduled rate before playing.
    m_video->put_Rate(change.rate);
    m_rate = change.rate;
    CAutoLock lock(&m_lock);
    m_applied.push_back(change);
    m_postedRate = change.rate;
    m_postedChange = ++m_changes;
}

std::vector<CRateSchedule::Change> CGraphRate::Applied() const {
    CAutoLock lock(&m_lock);
    return m_applied;
}

CGraphRate::AudioRate CGraphRate::ApplyToAudio() {
    double rate = 0.0;
    unsigned change = 0;
    {
        CAutoLock lock(&m_lock);
        rate = m_postedRate;
        change = m_postedChange;
    }
    const bool changed = change != m_audioChange;
    if (changed) {
        if (m_audio) {
            m_audio->put_Rate(rate);
        }
        m_audioChange = change;
        m_audioRate = rate;
    }
    return AudioRate{m_audioRate, m_audioChange, changed};
}
