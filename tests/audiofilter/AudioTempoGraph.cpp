/*
 * Builds a fresh graph around one tempo filter for each test, pushes numbered blocks of audio
 * through it and checks the timestamps that come out. SetUp makes the graph and the filter;
 * delivering blocks needs the pins connected first. Input times and expected output times share
 * one frame-to-time conversion, so both round alike.
 */
#include "AudioTempoGraph.h"

#include "common/SettingsKey.h"

using Microsoft::WRL::ComPtr;

void DeleteAudioTempoSettings() {
    RegDeleteTreeA(HKEY_CURRENT_USER, kAudioTempoSettingsKeyPath);
}

ComPtr<IBaseFilter> NewAudioTempo(CAudioTempo** object) {
    HRESULT hr = S_OK;
    auto* created = static_cast<CAudioTempo*>(CAudioTempo::CreateInstance(nullptr, &hr));
    if (created == nullptr) {
        return nullptr;
    }
    ComPtr<IBaseFilter> filter;
    // Until this query succeeds nothing holds a reference, so a failure has to delete the object
    // by hand; afterwards `filter` owns it and a delete would free it twice.
    if (FAILED(hr) || FAILED(created->NonDelegatingQueryInterface(IID_PPV_ARGS(&filter)))) {
        delete created;
        return nullptr;
    }
    if (object != nullptr) {
        *object = created;
    }
    return filter;
}

REFERENCE_TIME TimeOfFrame(int64_t frame, REFERENCE_TIME origin) {
    // Multiplies before dividing, then truncates: 1,024 frames give 213,333 units of 100 ns and
    // 3,072 give exactly 640,000, where three truncated blocks would sum to 639,999.
    return origin + frame * 10000000 / kTestRate;
}

void AudioTempoGraph::SetUp() {
    DeleteAudioTempoSettings();
    ASSERT_NO_FATAL_FAILURE(CreateGraph(m_type));
    m_filter = NewAudioTempo(&m_tempo);
    ASSERT_TRUE(m_filter);
    ASSERT_HRESULT_SUCCEEDED(m_filter.As(&m_control));
}

void AudioTempoGraph::AddAndConnect() {
    ASSERT_NO_FATAL_FAILURE(AddAndConnectFilter(m_filter.Get(), L"Tempo"));
}

void AudioTempoGraph::SetRate(double rate) {
    ASSERT_EQ(S_OK, m_control->put_Rate(rate));
}

void AudioTempoGraph::DeliverBlocks(int first, int count, REFERENCE_TIME origin) {
    for (int block = first; block < first + count; ++block) {
        TestSampleSetup setup;
        setup.start = TimeOfFrame(int64_t{block} * kBlockFrames, origin);
        setup.stop = TimeOfFrame(int64_t{block + 1} * kBlockFrames, origin);
        setup.length = kBlockFrames * kFrameBytes;
        // The cast wraps at 256, so block 37 gets seed 3; neighbouring blocks still differ.
        setup.seed = static_cast<BYTE>(block * 7);
        ASSERT_EQ(S_OK, m_source->Deliver(setup)) << "block " << block;
    }
}

int64_t AudioTempoGraph::ReceivedFrames() const {
    int64_t frames = 0;
    for (const SampleRecord& sample : m_sink->Samples()) {
        frames += sample.length / kFrameBytes;
    }
    return frames;
}

void AudioTempoGraph::ExpectContiguous(REFERENCE_TIME firstStart) const {
    const std::vector<SampleRecord> samples = m_sink->Samples();
    ASSERT_FALSE(samples.empty());
    REFERENCE_TIME expectedStart = firstStart;
    int64_t frames = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const SampleRecord& sample = samples[i];
        ASSERT_EQ(S_OK, sample.timeResult) << "sample " << i;
        EXPECT_EQ(0, sample.length % kFrameBytes) << "sample " << i;
        EXPECT_EQ(expectedStart, sample.start) << "sample " << i;
        frames += sample.length / kFrameBytes;
        // The stop is the exact time of the frames so far, truncated to 100 ns.
        EXPECT_EQ(TimeOfFrame(frames, firstStart), sample.stop) << "sample " << i;
        expectedStart = sample.stop;
    }
}
