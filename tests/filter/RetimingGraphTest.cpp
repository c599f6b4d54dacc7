/*
 * Runs the rate filter between a test source and a sink and checks what comes out: sample times,
 * segments, flushes, allocators, refused media types and leftover threads. A typical test connects
 * the graph, sets a rate, starts without a clock, delivers frames of 400 units and compares the
 * sink's records with output times worked out by hand. Frames have to follow the start, since a
 * stopped graph takes no samples. The last group changes the rate through functions of one
 * signature that load or reset settings, and expects the output time line to go on without a jump.
 */
#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "common/FilterName.h"
#include "common/SettingsKey.h"
#include "support/LimitedAllocator.h"
#include "support/RateFilterGraph.h"

namespace {

// Frames of 400 units at one setting, end to end through the graph.
struct EndToEndCase {
    const char* name;
    bool enable;
    double rate;
    // Expected length of an output frame: 400 divided by the rate, so 200 at 2.0 and 800 at 0.5,
    // but 400 when disabled, whatever the rate.
    REFERENCE_TIME outputFrame;
};

class EndToEnd : public RateFilterGraph, public testing::WithParamInterface<EndToEndCase> {};

// Each frame must start where the one before it stopped: with an output length of 200, frame 5
// spans 1000 to 1200.
TEST_P(EndToEnd, EverySampleLeavesRetimedWithItsDataIntact) {
    const EndToEndCase& c = GetParam();
    AddAndConnect();
    SetRate(c.rate);
    SetEnable(c.enable);
    RunWithoutClock();
    DeliverFrames(0, 6);
    const std::vector<SampleRecord> received = m_sink->Samples();
    ASSERT_EQ(6u, received.size());
    const std::vector<DeliveryRecord> delivered = m_source->Deliveries();
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const auto frame = static_cast<REFERENCE_TIME>(i);
        EXPECT_EQ(frame * c.outputFrame, received[i].start);
        EXPECT_EQ((frame + 1) * c.outputFrame, received[i].stop);
        // The same sample object, its data untouched; media times count the samples.
        EXPECT_EQ(delivered[i].sample, received[i].sample);
        EXPECT_TRUE(delivered[i].dataUnchanged);
        EXPECT_TRUE(received[i].hasMediaTime);
        EXPECT_EQ(frame, received[i].mediaStart);
    }
}

INSTANTIATE_TEST_SUITE_P(RateFilter, EndToEnd,
                         testing::Values(EndToEndCase{"Rate2", true, 2.0, 200},
                                         EndToEndCase{"RateHalf", true, 0.5, 800},
                                         EndToEndCase{"Disabled", false, 2.0, 400}),
                         [](const testing::TestParamInfo<EndToEndCase>& testCase) {
                             return testCase.param.name;
                         });

// The first two frames rely on a filter without saved settings starting at rate 1.0. Each change
// must take the last output stop as its new origin: at 2x, input 800 to 1600 becomes 800 to 1200,
// and at 0.5x, input 1600 to 2000 becomes 1200 to 2000. Dividing the absolute input time by the
// new rate instead would put frame 2 at 400, back over frame 1.
TEST_F(RateFilterGraph, RateChangeWhileRunningContinuesTheOutputTimeLine) {
    AddAndConnect();
    RunWithoutClock();
    DeliverFrames(0, 2); // [0, 800) at 1x
    SetRate(2.0);
    DeliverFrames(2, 2); // [800, 1600) at 2x
    SetRate(0.5);
    DeliverFrames(4, 1); // [1600, 2000) at 0.5x
    const std::vector<SampleRecord> received = m_sink->Samples();
    ASSERT_EQ(5u, received.size());
    const REFERENCE_TIME expected[][2] = {
        {0, 400}, {400, 800}, {800, 1000}, {1000, 1200}, {1200, 2000}};
    for (size_t i = 0; i < received.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i][0], received[i].start);
        EXPECT_EQ(expected[i][1], received[i].stop);
    }
}

// Segment times are divided like sample times, 800 becoming 400 at 2x, while the segment's own
// rate stays 1.0: the time stamps alone carry the change of speed.
TEST_F(RateFilterGraph, NewSegmentIsScaledByTheRate) {
    AddAndConnect();
    SetRate(2.0);
    RunWithoutClock();
    ASSERT_HRESULT_SUCCEEDED(m_source->DeliverNewSegment(0, 800, 1.0));
    const std::vector<SegmentRecord> segments = m_sink->Segments();
    ASSERT_EQ(1u, segments.size());
    EXPECT_EQ(0, segments[0].start);
    EXPECT_EQ(400, segments[0].stop);
    EXPECT_EQ(1.0, segments[0].rate);
}

// The flush comes before the end of stream because a flush discards a pending one. Counts of
// exactly one show that the filter neither swallows nor repeats the flush calls.
TEST_F(RateFilterGraph, EndOfStreamAndFlushingPassThrough) {
    AddAndConnect();
    RunWithoutClock();
    DeliverFrames(0, 1);
    ASSERT_HRESULT_SUCCEEDED(m_source->DeliverBeginFlush());
    ASSERT_HRESULT_SUCCEEDED(m_source->DeliverEndFlush());
    ASSERT_HRESULT_SUCCEEDED(m_source->DeliverEndOfStream());
    EXPECT_EQ(1, m_sink->BeginFlushCount());
    EXPECT_EQ(1, m_sink->EndFlushCount());
    EXPECT_TRUE(m_sink->WaitForEndOfStream(5000));
}

// Frames 3 and 4 cover input 1200 to 2000, which at 2x is output 600 to 1000. The second run
// repeats the same input, so anything kept from the first, such as its last stop of 1000 or a
// sample count of 2, would show in the times.
TEST_F(RateFilterGraph, EachPauseFromStoppedResetsTheRetiming) {
    AddAndConnect();
    SetRate(2.0);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        m_sink->ClearRecords();
        RunWithoutClock();
        DeliverFrames(3, 2); // input [1200, 2000)
        const std::vector<SampleRecord> received = m_sink->Samples();
        ASSERT_EQ(2u, received.size());
        EXPECT_EQ(600, received[0].start); // never pulled back to a previous run's stop
        EXPECT_EQ(0, received[0].mediaStart);
        ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Stop());
    }
}

TEST_F(RateFilterGraph, OutputAllocatorMatchesTheInputs) {
    // A read-only upstream allocator: the filter modifies data, so the output gets its own.
    m_source->SetReadOnlySamples(true);
    m_source->SetAllocatorProperties({4, 100000, 1, 0});
    AddAndConnect();
    ALLOCATOR_PROPERTIES output{};
    ASSERT_TRUE(m_sink->NotifiedAllocator());
    ASSERT_HRESULT_SUCCEEDED(m_sink->NotifiedAllocator()->GetProperties(&output));
    EXPECT_NE(m_source->Allocator(), m_sink->NotifiedAllocator());
    EXPECT_EQ(4, output.cBuffers);
    EXPECT_EQ(100000, output.cbBuffer);
    EXPECT_EQ(1, output.cbAlign);

    RunWithoutClock();
    SetRate(2.0);
    DeliverFrames(0, 6); // more frames than buffers: each is copied and re-timed
    const std::vector<SampleRecord> received = m_sink->Samples();
    ASSERT_EQ(6u, received.size());
    EXPECT_EQ(1000, received[5].start);
}

// Connects by hand and at first only the filter's input, because AddAndConnect would already fail
// on the sink's limit of three buffers, and DecideBufferSize takes its sizes from the connected
// input.
TEST_F(RateFilterGraph, OutputAllocatorGrantingFewerBuffersFails) {
    m_source->SetReadOnlySamples(true);
    m_source->SetAllocatorProperties({4, 100000, 1, 0});
    m_sink->SetRequireOwnAllocator(true);
    m_sink->SetAllocatorBufferLimit(3);
    ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_sourceFilter.Get(), L"Source"));
    ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_filter.Get(), L"Rate"));
    ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_sinkFilter.Get(), L"Sink"));
    ASSERT_HRESULT_SUCCEEDED(
        m_graph->ConnectDirect(FirstPin(m_sourceFilter.Get(), PINDIR_OUTPUT).Get(),
                               FirstPin(m_filter.Get(), PINDIR_INPUT).Get(), nullptr));

    HRESULT hr = S_OK;
    // Calling the filter directly with an allocator that grants three buffers shows its own
    // verdict and the request it filled in, which a failed connection would not reveal.
    Microsoft::WRL::ComPtr<IMemAllocator> limited = new CLimitedAllocator(3, &hr);
    ASSERT_HRESULT_SUCCEEDED(hr);
    ALLOCATOR_PROPERTIES request{};
    CDynRateCtrl* filter = static_cast<CDynRateCtrl*>(m_filter.Get());
    EXPECT_EQ(E_FAIL, filter->DecideBufferSize(limited.Get(), &request));
    EXPECT_EQ(4, request.cBuffers); // asked for what the input has
    EXPECT_EQ(100000, request.cbBuffer);

    EXPECT_HRESULT_FAILED(m_graph->ConnectDirect(FirstPin(m_filter.Get(), PINDIR_OUTPUT).Get(),
                                                 FirstPin(m_sinkFilter.Get(), PINDIR_INPUT).Get(),
                                                 nullptr));
}

using Microsoft::WRL::ComPtr;

// A failed connection must also leave no half-made link behind, so the input pin is asked for its
// peer afterwards.
TEST_F(RateFilterGraph, RefusesWhatIsNotUncompressedVideo) {
    CMediaType audio;
    audio.SetType(&MEDIATYPE_Audio);
    audio.SetSubtype(&MEDIASUBTYPE_PCM);
    CTestPushSource* audioSource = new CTestPushSource();
    ComPtr<IBaseFilter> audioFilter = audioSource;
    audioSource->AddMediaType(audio);
    ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(audioFilter.Get(), L"Audio"));
    ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(m_filter.Get(), L"Rate"));
    ComPtr<IPin> input = FirstPin(m_filter.Get(), PINDIR_INPUT);
    EXPECT_HRESULT_FAILED(m_graph->ConnectDirect(FirstPin(audioFilter.Get(), PINDIR_OUTPUT).Get(),
                                                 input.Get(), nullptr));
    ComPtr<IPin> peer;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, input->ConnectedTo(&peer));
}

// The number of threads of this process.
int ProcessThreadCount() {
    // A thread snapshot covers the whole system and ignores the process id passed, so the entries
    // are filtered by owner below.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is filled in first.
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) {
            ++count;
        }
    }
    CloseHandle(snapshot);
    return count;
}

TEST_F(RateFilterGraph, RunPauseStopCyclesAtFastRatesLeaveNoThreadBehind) {
    AddAndConnect();
    SetRate(4.0);
    // The global function must be named with :: because the fixture's own RunWithoutClock hides
    // it.
    ASSERT_HRESULT_SUCCEEDED(::RunWithoutClock(m_graph.Get()));
    // One cycle first, so the graph manager's own threads exist before counting.
    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Run());
    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Stop());
    const int before = ProcessThreadCount();
    for (int i = 0; i < 100; ++i) {
        ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Run());
        ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Pause());
        ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Stop());
    }
    EXPECT_EQ(before, ProcessThreadCount());
}

} // namespace

namespace {

// Ways to bring a playing filter back to enabled at rate 1.0.
HRESULT LoadRateOneFromMemory(IBaseFilter* filter) {
    ComPtr<IQMMCommon> common;
    HRESULT hr = filter->QueryInterface(IID_PPV_ARGS(&common));
    if (FAILED(hr)) {
        return hr;
    }
    BYTE bytes[] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    return common->LoadFromMemory(bytes);
}

// Goes through a real ini file, as ImportSettings takes a path. The process id in the name keeps
// test programs running side by side from sharing a file, and CREATE_ALWAYS replaces one left by
// an earlier run.
HRESULT ImportRateOne(IBaseFilter* filter) {
    ComPtr<IQMMCommon> common;
    HRESULT hr = filter->QueryInterface(IID_PPV_ARGS(&common));
    if (FAILED(hr)) {
        return hr;
    }
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    const std::string path =
        std::string(folder) + "qmvretime_" + std::to_string(GetCurrentProcessId()) + ".ini";
    const std::string text = std::string("[") + kFilterName + "]\r\nEnable=-1\r\nRate=1\r\n";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return E_FAIL;
    }
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    // The file has to be closed before the import, since it was opened with no sharing.
    CloseHandle(file);
    BSTR name = SysAllocString(std::wstring(path.begin(), path.end()).c_str());
    hr = common->ImportSettings(name);
    SysFreeString(name);
    DeleteFileA(path.c_str());
    return hr;
}

HRESULT LoadSettingsRateOne(IBaseFilter* filter) {
    ComPtr<IQMMCommon> common;
    HRESULT hr = filter->QueryInterface(IID_PPV_ARGS(&common));
    if (FAILED(hr)) {
        return hr;
    }
    // The sizes count the terminating null that REG_SZ data includes: two characters and the null
    // make 3 for "-1", one character and the null make 2 for "1".
    if (RegSetKeyValueA(HKEY_CURRENT_USER, kSettingsKeyPath, "Enable", REG_SZ, "-1", 3) !=
            ERROR_SUCCESS ||
        RegSetKeyValueA(HKEY_CURRENT_USER, kSettingsKeyPath, "Rate", REG_SZ, "1", 2) !=
            ERROR_SUCCESS) {
        return E_FAIL;
    }
    hr = common->LoadSettings();
    // Takes the values away again at once, so that filters created later do not start from them.
    DeleteSavedSettings();
    return hr;
}

// Saves a newly made filter, expected to be at rate 1.0, and loads that stream into the playing
// one. The stream allocates its own memory and frees it on its last release. The chain stops at
// the first failure and returns its code.
HRESULT LoadStreamOfANewFilter(IBaseFilter* filter) {
    ComPtr<IPersistStream> fresh;
    ComPtr<IPersistStream> persist;
    ComPtr<IStream> stream;
    HRESULT hr = NewRateControlFilter().As(&fresh);
    if (FAILED(hr) || FAILED(hr = filter->QueryInterface(IID_PPV_ARGS(&persist))) ||
        FAILED(hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream)) ||
        FAILED(hr = fresh->Save(stream.Get(), TRUE))) {
        return hr;
    }
    const LARGE_INTEGER zero{};
    // Save leaves the stream position behind the data, so Load would find nothing to read without
    // going back to the start.
    hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return FAILED(hr) ? hr : persist->Load(stream.Get());
}

HRESULT ResetToDefaults(IBaseFilter* filter) {
    ComPtr<IQMVDynRateCtrl> control;
    const HRESULT hr = filter->QueryInterface(IID_PPV_ARGS(&control));
    return FAILED(hr) ? hr : control->ResetToDefaultsEx(QMVDynRate_APILEVEL_1);
}

struct SettingsChangeCase {
    const char* name;
    HRESULT (*change)(IBaseFilter* filter);
};

class SettingsChangeWhilePaused : public RateFilterGraph,
                                  public testing::WithParamInterface<SettingsChangeCase> {};

} // namespace

// Loads and resets change the rate as the setter does: the output time line goes on from
// where it was.
TEST_P(SettingsChangeWhilePaused, ContinuesTheOutputTimeLine) {
    AddAndConnect();
    SetRate(2.0);
    ASSERT_HRESULT_SUCCEEDED(::RunWithoutClock(m_graph.Get()));
    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Pause());
    DeliverFrames(0, 4); // [0, 1600) at 2x: [0, 800)
    // By now the filter has mapped input 1600 to output 800. After the change frame 4 must start
    // at 800 and last 400; a time line begun afresh at 1.0 would put it at 1600.
    ASSERT_EQ(S_OK, GetParam().change(m_filter.Get()));
    double rate = 0;
    ASSERT_EQ(S_OK, m_control->get_Rate(&rate));
    EXPECT_EQ(1.0, rate);
    DeliverFrames(4, 2); // [1600, 2400) at 1x: [800, 1600)
    const std::vector<SampleRecord> received = m_sink->Samples();
    ASSERT_EQ(6u, received.size());
    EXPECT_EQ(800, received[4].start);
    EXPECT_EQ(1200, received[4].stop);
    EXPECT_EQ(1600, received[5].stop);
}

INSTANTIATE_TEST_SUITE_P(
    RateFilter, SettingsChangeWhilePaused,
    testing::Values(SettingsChangeCase{"LoadFromMemory", LoadRateOneFromMemory},
                    SettingsChangeCase{"ImportSettings", ImportRateOne},
                    SettingsChangeCase{"LoadSettings", LoadSettingsRateOne},
                    SettingsChangeCase{"StreamLoad", LoadStreamOfANewFilter},
                    SettingsChangeCase{"ResetToDefaults", ResetToDefaults}),
    [](const testing::TestParamInfo<SettingsChangeCase>& testCase) { return testCase.param.name; });
