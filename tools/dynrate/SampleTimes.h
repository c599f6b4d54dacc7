#pragma once
#include <windows.h>
#include <strmif.h>

#include <functional>

// A sample's time stamps as read at one point of the graph.
struct SampleTimes {
    bool hasTimes = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool hasMediaTimes = false;
    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
};

// The sample's start and stop and its media times; each flag is false when it carries none.
SampleTimes ReadSampleTimes(IMediaSample* sample);

// Called on the streaming thread for every sample that passes.
using SampleTimesObserver = std::function<void(const SampleTimes&)>;
// The same with the sample's data: `length` bytes at `data`.
using SampleDataObserver = std::function<void(const SampleTimes&, const BYTE* data, long length)>;
