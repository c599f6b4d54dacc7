#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/RateRange.h"
#include "tempo/OnsetDetector.h"
#include "tempo/TempoFormat.h"
#include "tempo/TempoRateMap.h"

// Stretches interleaved PCM in time by a rate and keeps its pitch (WSOLA): the output is
// made of overlapping windows taken from the input at rate times the output hop, each
// placed at the offset of best waveform similarity to the previous window's continuation
// (one offset for all channels, so the stereo image stays) and joined to it by a linear
// cross-fade. At exactly 1.0 the input passes through byte for byte; outside the pitch
// range the output is silence of the right length.
//
// Back at 1.0 after stretching, the stretched sound sits some offset away from the input
// position the copy starts at, out of phase with it. Windows at 1.0 then bring that offset
// home: those of the first half second move only to an in-phase peak of the correlation
// nearer the copy's offset and otherwise continue the stretched sound where it is (a
// periodic sound has no such peak, and a short return to 1.0 then slips no phase); later
// ones are placed at the offset nearest the copy's whose normalised correlation with the
// continuation is at least a threshold (0.95, lowered by 0.01 a window), always nearer than
// the last, and at the copy's own offset from window MaxHandOverWindows on. The copy takes
// over once the offset is home, so within MaxHandOverWindows strides and one more
// cross-fade (a tone at 48 kHz: a few windows; the bound, about 2 s).
//
// Away from 1.0 a window copies input at its own speed, so what lies inside it runs ahead of
// (or behind) its mapped time; a transient would be heard early and, slowed down, twice.
// Onsets found in the input ahead are therefore kept at their mapped frame: no window reads
// an onset before its own, the window before ends where the onset's window must start, that
// one puts the onset right after its cross-fade (searched within a millisecond), and the
// windows after it do not go back into it (slowed down, they repeat the sound after it).
//
// Output frame k of a segment shows the input around the position that the rate map sends
// to k: input frame t0 + (k - k0) * rate in a constant-rate stretch from (t0, k0), with no
// leading latency (output frame 0 is the segment start). After EndOfStream the output holds
// round(ideal) frames, the ideal count being exact across rate changes, so a caller that
// stamps output contiguously from frame counts keeps the time line
// output = T0 + (t - t0) / rate.
//
// Push input, then pull what ReadyFrames reports; one thread at a time.
class CTempoStretcher {
public:
    // Pitch is kept within this range; beyond it, down to 0.01 and up to 10
    // (common/RateRange.h), the output is silence.
    static constexpr double MinStretchRate = 0.25;
    static constexpr double MaxStretchRate = 4.0;
    // Back at 1.0 after stretching, windows at 1.0 bring the offset home to the copy's
    // position; at most this many before the copy takes over.
    static constexpr int MaxHandOverWindows = 64;

    CTempoStretcher();

    // The stream's format; starts a new segment. False, and nothing changes, when the format
    // is not supported (see IsSupportedFormat).
    bool SetFormat(const TempoFormat& format);
    const TempoFormat& Format() const { return m_format; }

    // The rate for the input pushed from now on. False, and the rate stays, outside the
    // project's rate range (NaN included).
    bool SetRate(double rate);
    double Rate() const { return m_rate; }

    // Appends `frames` frames of input. False, and nothing is taken, after EndOfStream
    // (until Reset).
    bool Push(const void* data, size_t frames);
    // The input is complete: the rest of the output becomes ready.
    void EndOfStream();
    // Flush, new segment or discontinuity: input and output are dropped and the next input
    // starts a segment at the rate in force.
    void Reset();

    // Output frames ready to pull.
    size_t ReadyFrames() const;
    // Moves up to `maxFrames` ready frames into `target`; answers how many.
    size_t Pull(void* target, size_t maxFrames);

    // Counts since the segment start: input pushed, output made (pulled or ready), and the
    // output the input pushed so far maps to.
    int64_t InputFrames() const { return m_inputEnd; }
    int64_t OutputFrames() const { return m_outputPosition; }
    double IdealOutputFrames() const { return m_map.OutputPosition(m_inputEnd); }
    bool Ended() const { return m_ended; }

    // Window sizes in frames at the format's sample rate: output stride and cross-fade at a
    // rate (longer windows when slower, where tones gain and speech loses nothing; the
    // longest cross-fade is rate 1's), search range.
    int StrideFrames(double rate) const;
    int OverlapFrames(double rate) const;
    int SearchFrames() const { return m_search; }

private:
    // What the last output frames came from, so the next ones can join them.
    enum class Source { None, Stretch, Copy, Silence };

    // Makes every output frame the input allows.
    void Produce();
    bool ProduceStep();
    // One step of each kind from output frame m_outputPosition up to `end`; false when it
    // needs more input.
    bool CopyStep(size_t piece, int64_t end);
    bool SilenceStep(size_t piece, int64_t end);
    bool StretchStep(size_t piece, int64_t end);
    // A similarity-placed window: its output length and cross-fade, and the input it may be
    // taken from (anchor plus an offset within [lowest, highest]).
    struct StretchWindow {
        int stride = 0;
        int overlap = 0;
        int length = 0;
        bool joining = false;
        bool atOnset = false;
        int64_t anchor = 0;
        int64_t lowest = 0;
        int64_t highest = 0;
    };
    // Whether every onset the window and the next might hold is found (or the input ended).
    bool OnsetsKnown(const StretchWindow& window) const;
    // The window's anchor and range: the first onset at its mapped frame, or the input the
    // window's middle maps to.
    void PlaceAtOnset(StretchWindow& window) const;
    void PlaceByMap(size_t piece, bool onsets, StretchWindow& window) const;
    void EmitWindow(const StretchWindow& window);
    // Forgets the onsets the output has shown already.
    void DropShownOnsets(size_t piece);
    // The output frame the window that holds onset `index` starts at, so the onset follows
    // its cross-fade of `overlap` frames at its mapped frame; INT64_MAX without that onset.
    int64_t OnsetWindowStart(size_t index, int overlap) const;
    // A window at 1.0 that brings the stretched offset nearer the copy's.
    bool HandOverStep(size_t piece, int64_t end);
    // The hand-over window's offset from the copy's position `anchor`, searched within
    // `reach`: at first an in-phase peak or the stretched sound's own `drift`, later the
    // nearest offset that matches well enough.
    int64_t HoldingOffset(int64_t anchor, int reach, int64_t drift) const;
    int64_t WalkingOffset(int64_t anchor, int reach) const;
    // The input frame that copying would show at output frame m_outputPosition.
    int64_t CopyPosition(size_t piece) const;
    // Where the segment's output ends after EndOfStream.
    int64_t OutputTarget() const;
    // The output frames that the input so far fully maps to.
    int64_t MappedOutputFrames() const;

    // The continuation of the last source, the longest cross-fade's frames, for a cross-fade
    // into another source.
    void PrepareTail();
    // Appends `frames` frames: the first `fade` cross-faded from the tail into `source`
    // (interleaved floats; nullptr for silence), the rest `source` as it is.
    void EmitJoined(const float* source, size_t frames, size_t fade);
    void EmitFloat(const float* samples, size_t frames);
    const float* SamplesAt(int64_t frame) const;
    void StoreTail(const float* source);
    void TrimInput();
    // Input kept behind the frame the output shows, and zeros kept after the end: more than
    // the longest window and its search reach.
    int64_t HistoryFrames() const;

    TempoFormat m_format;
    size_t m_frameBytes = 0;
    size_t m_channels = 0;
    // Stride at rate 0.5 and slower (the longest), at rate 1, and at rate 2 and faster.
    int m_slowStride = 0;
    int m_unitStride = 0;
    int m_fastStride = 0;
    int m_search = 0;
    int m_coarseStep = 1;
    double m_rate = kDefaultRate;
    CTempoRateMap m_map;
    bool m_ended = false;

    // Input history from frame m_bufferStart to m_inputEnd (then zeros after EndOfStream),
    // as floats and as the bytes pushed.
    int64_t m_bufferStart = 0;
    int64_t m_inputEnd = 0;
    std::vector<float> m_samples;
    std::vector<unsigned char> m_raw;

    // Output made and not yet pulled.
    int64_t m_outputPosition = 0;
    std::vector<unsigned char> m_output;
    size_t m_outputRead = 0;

    Source m_lastSource = Source::None;
    // Input frame minus output frame while copying.
    int64_t m_copyOffset = 0;
    std::vector<float> m_tail;
    // The input frame the tail of the last stretched window starts at, and the windows made
    // since the rate came back to 1.0.
    int64_t m_tailFrame = 0;
    int m_handOverWindows = 0;
    COnsetDetector m_onsets;
    // Windows after an onset's window read from this input frame on, and the search range
    // of an onset's window.
    int64_t m_onsetFloor = 0;
    int m_onsetSearch = 0;
    std::vector<float> m_block;
    std::vector<unsigned char> m_blockBytes;
};
