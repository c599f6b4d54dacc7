#include "dynrate/AudioTimeline.h"

void CAudioTimeline::SetFormat(const AudioFormat& format) {
    CAutoLock lock(&m_lock);
    m_run.format = format;
}

void CAudioTimeline::AddInput(const AudioInputEntry& entry) {
    CAutoLock lock(&m_lock);
    m_run.inputs.push_back(entry);
}

void CAudioTimeline::AddOutput(const SampleTimes& times, long bytes) {
    CAutoLock lock(&m_lock);
    AudioOutputEntry entry;
    entry.times = times;
    entry.bytes = bytes;
    m_run.outputs.push_back(entry);
}

AudioRun CAudioTimeline::Run() const {
    CAutoLock lock(&m_lock);
    return m_run;
}
