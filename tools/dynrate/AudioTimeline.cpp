/*
 * Gathers the sound samples of both streaming sides under one lock and hands out copies. The end
 * is only noted by EndAt and applied in Run, so the stored samples stay complete and the end can
 * be moved.
 */
#include "dynrate/AudioTimeline.h"

#include <algorithm>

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

void CAudioTimeline::EndAt(REFERENCE_TIME outputTime) {
    CAutoLock lock(&m_lock);
    m_hasEnd = true;
    m_end = outputTime;
}

AudioRun CAudioTimeline::Run(uint64_t* keptBytes) const {
    CAutoLock lock(&m_lock);
    AudioRun run = m_run;
    if (m_hasEnd) {
        // Output times only grow: what ends the sound ends all after it.
        const auto past = std::find_if(
            run.outputs.begin(), run.outputs.end(), [this](const AudioOutputEntry& entry) {
                // Starts decide: with the end at 1000, a sample from 800 to 1100 stays whole and
                // one starting at 1000 goes. A sample without times cannot mark the cut, but goes
                // when it follows it.
                return entry.times.hasTimes && entry.times.start >= m_end;
            });
        run.outputs.erase(past, run.outputs.end());
    }
    if (keptBytes != nullptr) {
        *keptBytes = 0;
        for (const AudioOutputEntry& entry : run.outputs) {
            *keptBytes += entry.bytes > 0 ? static_cast<uint64_t>(entry.bytes) : 0;
        }
    }
    return run;
}
