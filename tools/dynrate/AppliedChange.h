#pragma once
#include <windows.h>
#include <strmif.h>

#include <vector>

#include "dynrate/RateSchedule.h"

// A schedule entry as it took effect: from input time `input` on, which plays at output
// time `output`, the streams play at the entry's rate. Linked filters change at the input
// time their shared map chose, which may lie past the point where dynrate asked.
struct AppliedChange {
    CRateSchedule::Change entry;
    REFERENCE_TIME input = 0;
    REFERENCE_TIME output = 0;
};

// The entry in force at an input time: the last one that took effect at or before it.
struct RateInForce {
    double rate = 1.0;
    unsigned change = 0; // its index among the applied entries, the initial rate 0
};

// `applied`: in the order they applied, the initial rate first, input times not falling.
RateInForce RateAt(const std::vector<AppliedChange>& applied, REFERENCE_TIME input);
