#pragma once
#include <windows.h>
#include <strmif.h>

#include <string>
#include <vector>

// When the rate changes during a run. Times are output (playback) times: "2s=2" means
// "after two seconds of playback, play at 2x". A change takes effect at the first sample
// boundary at or after its time, that is, for the sample after the one whose output stop
// reaches it; this keys every change to sample times, so a run of the picture alone without
// a clock repeats exactly. With sound the linked filters change where the furthest stream
// stands, which without a clock varies from run to run. Before the first entry the rate is 1.
class CRateSchedule {
public:
    struct Change {
        REFERENCE_TIME outputTime;
        double rate;
    };

    // One change at time 0.
    static CRateSchedule Constant(double rate);
    // "0s=1,2s=2,4s=0.5": times as TimeText parses them, strictly increasing; rates as
    // numbers. False with a message for anything else.
    static bool Parse(const std::string& text, CRateSchedule* schedule, std::string* error);

    // The rate for the first sample: the last change at time 0, else 1.
    double InitialRate() const;
    // After a sample whose output stop is `outputStop`: the latest change that became due
    // since the last call, if any.
    bool NextChange(REFERENCE_TIME outputStop, Change* change);

    const std::vector<Change>& Changes() const { return m_changes; }
    // The lowest rate that plays, for estimates of the playing time.
    double SlowestRate() const;

private:
    std::vector<Change> m_changes;
    size_t m_next = 0; // first change not applied yet
};
