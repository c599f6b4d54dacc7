#include <windows.h>
#include <dshow.h>
#include <qedit.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <vector>

#include "TestInPlaceFilter.h"
#include "platform/CritSec.h"
#include "support/TestGraph.h"
#include "support/TestMedia.h"
#include "support/TestSink.h"

// Defined in libstrmiids; the mingw headers do not declare them.
EXTERN_C const CLSID CLSID_NullRenderer;
EXTERN_C const CLSID CLSID_SampleGrabber;

using Microsoft::WRL::ComPtr;

namespace {

constexpr REFERENCE_TIME kClipFrame = 400000;
constexpr long kCompletionTimeoutMs = 30000;

// Records the time stamps and a hash of the data of every sample the Sample Grabber sees;
// `subtract` is taken from every byte before hashing, to undo what the filter added.
class GrabberLog : public ISampleGrabberCB {
public:
    explicit GrabberLog(BYTE subtract) : m_subtract(subtract) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the test's stack, longer than the graph.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP SampleCB(double, IMediaSample* sample) override {
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::vector<BYTE> bytes(data, data + sample->GetActualDataLength());
        for (BYTE& b : bytes) {
            b = static_cast<BYTE>(b - m_subtract);
        }
        CAutoLock lock(&m_lock);
        m_starts.push_back(timed ? start : -1);
        m_hashes.push_back(HashBytes(bytes.data(), static_cast<long>(bytes.size())));
        return S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

    std::vector<REFERENCE_TIME> Starts() const {
        CAutoLock lock(&m_lock);
        return m_starts;
    }
    std::vector<DWORD> Hashes() const {
        CAutoLock lock(&m_lock);
        return m_hashes;
    }

private:
    BYTE m_subtract;
    mutable CCritSec m_lock{"PlatformFiltersTest.cpp: GrabberLog.m_lock"};
    std::vector<REFERENCE_TIME> m_starts;
    std::vector<DWORD> m_hashes;
};

// File Source (Async) with the platform's splitter, optionally the test filter, then the
// Sample Grabber and the Null Renderer.
class PlatformGraph {
public:
    ~PlatformGraph() {
        if (m_control) {
            m_control->Stop();
        }
    }

    // Builds the graph; `filter` may be null to leave the test filter out, `log` to leave the
    // Sample Grabber out.
    void Build(const std::wstring& clip, IBaseFilter* filter, ISampleGrabberCB* log) {
        m_graph = CreateFilterGraph();
        ASSERT_TRUE(m_graph);
        ASSERT_HRESULT_SUCCEEDED(m_graph.As(&m_control));
        ComPtr<IBaseFilter> upstream;
        ASSERT_HRESULT_SUCCEEDED(m_graph->AddSourceFilter(clip.c_str(), L"Source", &upstream));
        if (filter != nullptr) {
            ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(filter, L"In-place"));
            // The graph puts the splitter in between.
            ASSERT_NO_FATAL_FAILURE(Connect(upstream.Get(), filter));
            upstream = filter;
        }
        if (log != nullptr) {
            ComPtr<IBaseFilter> grabber;
            ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(
                CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&grabber)));
            ComPtr<ISampleGrabber> grabbing;
            ASSERT_HRESULT_SUCCEEDED(grabber.As(&grabbing));
            ASSERT_HRESULT_SUCCEEDED(grabbing->SetCallback(log, 0));
            // Video only, or the grabber would take the file's byte stream itself.
            AM_MEDIA_TYPE video = {};
            video.majortype = MEDIATYPE_Video;
            ASSERT_HRESULT_SUCCEEDED(grabbing->SetMediaType(&video));
            ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(grabber.Get(), L"Grabber"));
            ASSERT_NO_FATAL_FAILURE(Connect(upstream.Get(), grabber.Get()));
            upstream = grabber;
        }
        ComPtr<IBaseFilter> renderer;
        ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                                  IID_PPV_ARGS(&renderer)));
        ASSERT_HRESULT_SUCCEEDED(m_graph->AddFilter(renderer.Get(), L"Renderer"));
        ASSERT_NO_FATAL_FAILURE(Connect(upstream.Get(), renderer.Get()));
    }

    // Plays the clip to its end.
    void Play(bool withClock) {
        if (!withClock) {
            ASSERT_HRESULT_SUCCEEDED(RunWithoutClock(m_graph.Get()));
        }
        ASSERT_HRESULT_SUCCEEDED(m_control->Run());
        ComPtr<IMediaEvent> events;
        ASSERT_HRESULT_SUCCEEDED(m_graph->QueryInterface(IID_IMediaEvent, &events));
        long code = 0;
        ASSERT_EQ(S_OK, events->WaitForCompletion(kCompletionTimeoutMs, &code));
        EXPECT_EQ(EC_COMPLETE, code);
        ASSERT_HRESULT_SUCCEEDED(m_control->Stop());
    }

private:
    void Connect(IBaseFilter* from, IBaseFilter* to) {
        ASSERT_HRESULT_SUCCEEDED(m_graph->Connect(FirstPin(from, PINDIR_OUTPUT).Get(),
                                                  FirstPin(to, PINDIR_INPUT).Get()));
    }

    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IMediaControl> m_control;
};

class PlatformFiltersTest : public testing::TestWithParam<const wchar_t*> {
protected:
    void SetUp() override {
        m_clip = TestMediaPath(GetParam());
        ASSERT_FALSE(m_clip.empty()) << "QMV_BUILD_DIR is not set";
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(m_clip.c_str()));
    }

    // Plays the clip with or without the test filter, and with or without the grabber.
    void PlayClip(CTestInPlaceFilter* filter, GrabberLog* log, bool withClock = false) {
        PlatformGraph graph;
        ASSERT_NO_FATAL_FAILURE(graph.Build(m_clip, filter, log));
        ASSERT_NO_FATAL_FAILURE(graph.Play(withClock));
    }

    std::wstring m_clip;
};

TEST_P(PlatformFiltersTest, EveryFramePassesUnchangedWithItsTimes) {
    GrabberLog direct(0);
    ASSERT_NO_FATAL_FAILURE(PlayClip(nullptr, &direct));
    ASSERT_EQ(static_cast<size_t>(kTestClipFrames), direct.Hashes().size());

    auto* filter = new CTestInPlaceFilter(false);
    ComPtr<IBaseFilter> held = static_cast<IBaseFilter*>(filter);
    GrabberLog through(0);
    ASSERT_NO_FATAL_FAILURE(PlayClip(filter, &through));
    EXPECT_EQ(kTestClipFrames, filter->TransformCount());
    EXPECT_EQ(direct.Hashes(), through.Hashes());
    const std::vector<REFERENCE_TIME> starts = through.Starts();
    for (size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(static_cast<REFERENCE_TIME>(i) * kClipFrame, starts[i]) << "frame " << i;
    }
}

TEST_P(PlatformFiltersTest, ModifyingFilterChangesEveryFrameExactlyOnce) {
    GrabberLog direct(0);
    ASSERT_NO_FATAL_FAILURE(PlayClip(nullptr, &direct));

    auto* filter = new CTestInPlaceFilter(true);
    ComPtr<IBaseFilter> held = static_cast<IBaseFilter*>(filter);
    GrabberLog modified(1);
    ASSERT_NO_FATAL_FAILURE(PlayClip(filter, &modified));
    EXPECT_EQ(kTestClipFrames, filter->TransformCount());
    EXPECT_EQ(direct.Hashes(), modified.Hashes());
}

TEST_P(PlatformFiltersTest, RendererQualityNotificationsReachTheFilter) {
    auto* filter = new CTestInPlaceFilter(false);
    ComPtr<IBaseFilter> held = static_cast<IBaseFilter*>(filter);
    // Straight to the Null Renderer: the Sample Grabber passes no quality notifications.
    ASSERT_NO_FATAL_FAILURE(PlayClip(filter, nullptr, true));
    EXPECT_GT(filter->AlteredQuality().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Clips, PlatformFiltersTest,
                         testing::Values(L"rgb24.avi", L"yuy2.avi", L"mjpeg.avi"));

} // namespace
