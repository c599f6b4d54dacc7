/*
 * Parses the rate schedule and steps through it as samples finish. The m_changes list stays in
 * strictly increasing time order, which lets NextChange move m_next forward only and stop at the
 * first entry that is not yet due.
 */
#include "dynrate/RateSchedule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dynrate/TimeText.h"

namespace {

bool ParseRate(const std::string& text, double* rate) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    *rate = std::strtod(text.c_str(), &end);
    // Requires the whole text to be used, so "1.5x" fails; strtod also accepts "inf" and "nan",
    // which isfinite refuses.
    return end == text.c_str() + text.size() && std::isfinite(*rate);
}

} // namespace

CRateSchedule CRateSchedule::Constant(double rate) {
    CRateSchedule schedule;
    schedule.m_changes.push_back({0, rate});
    return schedule;
}

bool CRateSchedule::Parse(const std::string& text, CRateSchedule* schedule, std::string* error) {
    CRateSchedule parsed;
    size_t begin = 0;
    // With <=, an empty text or a trailing comma still yields an empty item, which is refused as
    // malformed.
    while (begin <= text.size()) {
        const size_t end = std::min(text.find(',', begin), text.size());
        const std::string item = text.substr(begin, end - begin);
        const size_t equals = item.find('=');
        Change change{};
        if (equals == std::string::npos ||
            !ParseTimeText(item.substr(0, equals), &change.outputTime) ||
            !ParseRate(item.substr(equals + 1), &change.rate)) {
            *error = "schedule entry \"" + item + "\" is not TIME=RATE (for example 2s=1.5)";
            return false;
        }
        if (!parsed.m_changes.empty() && change.outputTime <= parsed.m_changes.back().outputTime) {
            *error = "schedule times must increase: \"" + item + "\"";
            return false;
        }
        parsed.m_changes.push_back(change);
        begin = end + 1;
    }
    *schedule = parsed;
    return true;
}

double CRateSchedule::InitialRate() const {
    return !m_changes.empty() && m_changes.front().outputTime == 0 ? m_changes.front().rate : 1.0;
}

bool CRateSchedule::NextChange(REFERENCE_TIME outputStop, Change* change) {
    // An entry at time 0 is already reported by InitialRate, so it must not come back as a change.
    if (m_next == 0 && !m_changes.empty() && m_changes.front().outputTime == 0) {
        m_next = 1; // the initial rate
    }
    bool due = false;
    // Several entries can fall due within one sample: with changes at 2 s and 2.01 s and a stop at
    // 2.04 s, only the second is returned.
    while (m_next < m_changes.size() && m_changes[m_next].outputTime <= outputStop) {
        *change = m_changes[m_next++];
        due = true;
    }
    return due;
}

double CRateSchedule::SlowestRate() const {
    // Starting from InitialRate counts the rate of 1 that plays before a first entry later than 0.
    double slowest = InitialRate();
    for (const Change& change : m_changes) {
        slowest = std::min(slowest, change.rate);
    }
    return slowest;
}
