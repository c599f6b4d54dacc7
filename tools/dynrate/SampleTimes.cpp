#include "dynrate/SampleTimes.h"

SampleTimes ReadSampleTimes(IMediaSample* sample) {
    SampleTimes times;
    // VFW_S_NO_STOP_TIME is a success: the sample interface then reports start + 1.
    times.hasTimes = SUCCEEDED(sample->GetTime(&times.start, &times.stop));
    times.hasMediaTimes = sample->GetMediaTime(&times.mediaStart, &times.mediaStop) == S_OK;
    return times;
}
