// The streaming path: input frames into the stretcher, ready frames out, stamped
// contiguously from the output frame count.
#include "audiofilter/AudioTempo.h"

#include <wrl/client.h>

#include "baseclasses/TransformInputPin.h"
#include "baseclasses/TransformOutputPin.h"
#include "diag/Trace.h"
#include "platform/ResultMacros.h"

using Microsoft::WRL::ComPtr;

namespace {

// REFERENCE_TIME counts units of 100 ns.
constexpr int64_t kUnitsPerSecond = 10000000;

TempoFormat ToTempoFormat(const AudioFormat& format) {
    TempoFormat tempo;
    tempo.channels = format.channels;
    tempo.samplesPerSecond = format.samplesPerSecond;
    // Float is decided by kind alone; the bit depth matters only for integer samples.
    if (format.kind == AudioSampleKind::Float) {
        tempo.sampleType = TempoSampleType::Float32;
        return tempo;
    }
    switch (format.bitsPerSample) {
    case 8:
        tempo.sampleType = TempoSampleType::Unsigned8;
        break;
    case 24:
        tempo.sampleType = TempoSampleType::Signed24;
        break;
    case 32:
        tempo.sampleType = TempoSampleType::Signed32;
        break;
    default:
        tempo.sampleType = TempoSampleType::Signed16;
        break;
    }
    return tempo;
}

} // namespace

HRESULT CAudioTempo::StartStreaming() {
    // The stretcher needs its format before it is reset, and a refused format stops the start
    // before any sample arrives.
    m_engine.ResetStream();
    if (!m_stretcher.SetFormat(ToTempoFormat(m_format))) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    ResetStretcher();
    return S_OK;
}

// Start time and frame count are cleared together because output stamps are computed from both; an
// old count on a new start would stamp the next buffers too late.
void CAudioTempo::ResetStretcher() {
    m_stretcher.Reset();
    m_outputStartKnown = false;
    m_outputStart = 0;
    m_framesDelivered = 0;
    m_discontinuityPending = true;
}

size_t CAudioTempo::FrameOfInputTime(REFERENCE_TIME time, REFERENCE_TIME sampleStart,
                                     size_t frames) const {
    if (time <= sampleStart) {
        return 0;
    }
    // Half a second's units are added to round to the nearest frame. At 48000 Hz an offset of
    // 333333 units gives frame 1600, where plain division would give 1599.
    const int64_t frame = ((time - sampleStart) * static_cast<int64_t>(m_format.samplesPerSecond) +
                           kUnitsPerSecond / 2) /
                          kUnitsPerSecond;
    // A time past the end yields the frame count, so the whole sample keeps the old rate and the
    // change applies from the next one.
    return frame < static_cast<int64_t>(frames) ? static_cast<size_t>(frame) : frames;
}

// Steps must come in rising frame order and lie within the sample. With 1000 frames and a step to
// 2.0 at frame 400, frames 0 to 399 go in at the old rate and the other 600 at 2.0. Of two steps
// at the same frame, the later one wins.
void CAudioTempo::PushWithRateSteps(const BYTE* data, size_t frames, const RateStep* steps,
                                    size_t count) {
    size_t pushed = 0;
    for (size_t i = 0; i < count; ++i) {
        if (steps[i].frame > pushed) {
            m_stretcher.Push(data + pushed * m_format.blockAlign, steps[i].frame - pushed);
            pushed = steps[i].frame;
        }
        if (steps[i].rate != m_stretcher.Rate()) {
            m_stretcher.SetRate(steps[i].rate);
        }
    }
    if (frames > pushed) {
        m_stretcher.Push(data + pushed * m_format.blockAlign, frames - pushed);
    }
}

// Computed from the total count, so rounding does not add up: at 44100 Hz one frame ends at 226
// and three at 680, not 678.
REFERENCE_TIME CAudioTempo::OutputTimeOfFrame(int64_t frame) const {
    return m_outputStart +
           frame * kUnitsPerSecond / static_cast<int64_t>(m_format.samplesPerSecond);
}

// The stretcher changes its rate at the input frame where the engine's map does: the change
// the engine announces before it maps the sample (a linked stream's change point may lie
// inside it), and the segment the engine mapped the sample's stop by, for a change that came
// while it mapped. The engine also maps the segment's first start.
HRESULT CAudioTempo::Receive(IMediaSample* sample) {
    const AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
    // Other streams, such as in-band control data, bypass the stretcher.
    if (props->dwStreamId != AM_STREAM_MEDIA) {
        return m_pOutput->Deliver(sample);
    }
    if (sample->IsDiscontinuity() == S_OK && m_stretcher.InputFrames() > 0) {
        ResetStretcher();
    }
    // Read before Transform, which rewrites the sample's times to output time; the rate steps are
    // located in input time.
    REFERENCE_TIME inputStart = 0;
    REFERENCE_TIME inputStop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&inputStart, &inputStop));
    CRateEngine::RateChange announced{};
    const bool changeAnnounced = timed && m_engine.NextRateChange(&announced);
    RETURN_IF_FAILED(m_engine.Transform(sample));
    // Only the first sample after a reset sets the output start. Later stamps follow from the
    // frame count alone.
    if (!m_outputStartKnown) {
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        m_outputStart = SUCCEEDED(sample->GetTime(&start, &stop)) ? start : 0;
        m_outputStartKnown = true;
    }
    BYTE* data = nullptr;
    RETURN_IF_FAILED(sample->GetPointer(&data));
    const long length = sample->GetActualDataLength();
    // A partial frame at the end cannot be played and is dropped.
    const size_t frames = length > 0 ? static_cast<size_t>(length) / m_format.blockAlign : 0;
    RateStep steps[2] = {};
    size_t stepCount = 0;
    size_t firstFrame = 0;
    double planned = m_stretcher.Rate();
    // A change at or after the sample's stop is left for a later sample.
    if (changeAnnounced && announced.inputTime < inputStop) {
        firstFrame = FrameOfInputTime(announced.inputTime, inputStart, frames);
        planned = announced.rate;
        steps[stepCount] = {firstFrame, planned};
        ++stepCount;
    }
    const CRateEngine::StreamingState mapped = m_engine.LastStreamingState();
    // A second step is needed only if the rate used for mapping differs from the one the first
    // step leads to.
    if (mapped.rate != planned) {
        const size_t frame = timed ? FrameOfInputTime(mapped.orig0, inputStart, frames) : 0;
        // Never earlier than the first step, to keep the rising order: steps at 300 and 250 become
        // 300 and 300.
        steps[stepCount] = {frame > firstFrame ? frame : firstFrame, mapped.rate};
        ++stepCount;
    }
    PushWithRateSteps(data, frames, steps, stepCount);
    return DeliverReadyFrames();
}

HRESULT CAudioTempo::DeliverReadyFrames() {
    while (m_stretcher.ReadyFrames() > 0) {
        const HRESULT hr = DeliverOneBuffer();
        // S_FALSE from downstream also ends the loop, as it means no more samples are wanted.
        if (hr != S_OK) {
            return hr;
        }
    }
    return S_OK;
}

HRESULT CAudioTempo::DeliverOneBuffer() {
    ComPtr<IMediaSample> out;
    RETURN_IF_FAILED(m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0));
    BYTE* target = nullptr;
    RETURN_IF_FAILED(out->GetPointer(&target));
    const size_t capacity = static_cast<size_t>(out->GetSize()) / m_format.blockAlign;
    // Pulling into a buffer without room for a frame would make no progress, and the caller's loop
    // would not end.
    if (capacity == 0) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    const size_t frames = m_stretcher.Pull(target, capacity);
    RETURN_IF_FAILED(out->SetActualDataLength(static_cast<long>(frames * m_format.blockAlign)));
    // Start and stop are taken on either side of the count's advance, so each stop is the next
    // buffer's start.
    REFERENCE_TIME start = OutputTimeOfFrame(m_framesDelivered);
    m_framesDelivered += static_cast<int64_t>(frames);
    REFERENCE_TIME stop = OutputTimeOfFrame(m_framesDelivered);
    RETURN_IF_FAILED(out->SetTime(&start, &stop));
    RETURN_IF_FAILED(out->SetMediaTime(nullptr, nullptr));
    RETURN_IF_FAILED(out->SetSyncPoint(TRUE));
    RETURN_IF_FAILED(out->SetDiscontinuity(m_discontinuityPending ? TRUE : FALSE));
    m_discontinuityPending = false;
    return m_pOutput->Deliver(out.Get());
}

// The tail the stretcher still holds goes out before the end of stream.
HRESULT CAudioTempo::EndOfStream() {
    TracePrint("\nCAudioTempo::EndOfStream\n");
    m_stretcher.EndOfStream();
    const HRESULT delivered = DeliverReadyFrames();
    // A failure is only traced; the end of stream must still go downstream, or the renderer would
    // keep waiting for it.
    if (FAILED(delivered)) {
        TracePrint("\nCAudioTempo::EndOfStream: the tail was not delivered (0x%08lX)\n",
                   static_cast<unsigned long>(delivered));
    }
    return CTransformFilter::EndOfStream();
}

HRESULT CAudioTempo::EndFlush() {
    // Emptied before the base class ends the flush, so old frames cannot come out among new data.
    ResetStretcher();
    return CTransformFilter::EndFlush();
}

HRESULT CAudioTempo::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CAutoLock receive(&m_csReceive);
    REFERENCE_TIME scaledStart = 0;
    REFERENCE_TIME scaledStop = 0;
    // Downstream receives the segment in output time, matching the stamps on the buffers.
    m_engine.ResetSegment(start, stop, &scaledStart, &scaledStop);
    ResetStretcher();
    return CTransformFilter::NewSegment(scaledStart, scaledStop, rate);
}
