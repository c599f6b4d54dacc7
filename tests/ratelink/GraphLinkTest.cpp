#include <gtest/gtest.h>

#include <vector>

#include <wrl/client.h>

#include "QMVDynRateCtrl_h.h"
#include "common/Guids.h"
#include "ratelink/LinkedStream.h"
#include "ratelink/TestLinkMember.h"
#include "support/RateChain.h"
#include "support/TestGraph.h"
#include "support/TestSink.h"

using Microsoft::WRL::ComPtr;

namespace {

ComPtr<IQMVDynRateCtrl> RateControlOf(IBaseFilter* filter) {
    ComPtr<IQMVDynRateCtrl> control;
    filter->QueryInterface(IID_PPV_ARGS(&control));
    return control;
}

double RateOf(IBaseFilter* filter) {
    double rate = 0.0;
    EXPECT_EQ(S_OK, RateControlOf(filter)->get_Rate(&rate));
    return rate;
}

// A video filter made with the defaults, whatever earlier runs saved.
ComPtr<IBaseFilter> NewVideoFilter() {
    ComPtr<IBaseFilter> filter = NewRateControlFilter();
    if (filter) {
        RateControlOf(filter.Get())->ResetToDefaultsEx(QMVDynRate_APILEVEL_1);
    }
    return filter;
}

// The video filter answers the member interface as a video member.
TEST(GraphLink, VideoFilterIsAVideoMember) {
    ComPtr<IBaseFilter> video = NewVideoFilter();
    ASSERT_TRUE(video);
    ComPtr<IQMRateLinkMember> member;
    ASSERT_EQ(S_OK, video->QueryInterface(IID_IQMRateLinkMember,
                                          reinterpret_cast<void**>(member.GetAddressOf())));
    QMRateLinkRole role{};
    ASSERT_EQ(S_OK, member->GetLinkRole(&role));
    EXPECT_EQ(QMRateLinkRole_Video, role);
    ComPtr<IQMRateLink> link;
    EXPECT_EQ(S_FALSE, member->GetRateLink(link.GetAddressOf()));
    EXPECT_EQ(nullptr, link.Get());
}

struct JoinOrderCase {
    const char* name;
    bool videoFirst;
    // The member searches the graph when it joins; else only the video filter's search at
    // its own join or at Pause finds it.
    bool memberSearches;
};

class GraphLinkOrder : public ::testing::TestWithParam<JoinOrderCase> {};

// Whichever joins first, and whoever searches, the video filter and another member of the
// graph end up with one rate: a change through either reaches the other.
TEST_P(GraphLinkOrder, VideoFilterAndAnotherMemberShareOneRate) {
    const JoinOrderCase& c = GetParam();
    ComPtr<IGraphBuilder> graph = CreateFilterGraph();
    ASSERT_TRUE(graph);
    ComPtr<IBaseFilter> video = NewVideoFilter();
    ASSERT_TRUE(video);
    auto* member = new CTestLinkMember(QMRateLinkRole_Audio, c.memberSearches);
    ComPtr<IBaseFilter> memberFilter = member;
    if (c.videoFirst) {
        ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(video.Get(), L"Video rate"));
        ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(memberFilter.Get(), L"Member"));
    } else {
        ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(memberFilter.Get(), L"Member"));
        ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(video.Get(), L"Video rate"));
    }
    if (c.videoFirst && !c.memberSearches) {
        // Nobody has searched since the member came: pausing the graph looks again.
        EXPECT_EQ(nullptr, member->Engine().CurrentLink().Get());
        ComPtr<IMediaControl> control;
        ASSERT_HRESULT_SUCCEEDED(graph.As(&control));
        ASSERT_HRESULT_SUCCEEDED(control->Pause());
        ASSERT_HRESULT_SUCCEEDED(control->Stop());
    }
    ASSERT_NE(nullptr, member->Engine().CurrentLink().Get());

    ASSERT_EQ(S_OK, RateControlOf(video.Get())->put_Rate(2.5));
    EXPECT_EQ(2.5, member->Engine().GetRate());
    ASSERT_TRUE(member->Engine().ChangeRate(0.5));
    EXPECT_EQ(0.5, RateOf(video.Get()));
    ASSERT_EQ(S_OK, RateControlOf(video.Get())->put_Enable(VARIANT_FALSE));
    EXPECT_EQ(VARIANT_FALSE, member->Engine().GetEnable());

    // Leaving the graph unlinks: the video filter's changes stay its own.
    ASSERT_HRESULT_SUCCEEDED(graph->RemoveFilter(video.Get()));
    ASSERT_EQ(S_OK, RateControlOf(video.Get())->put_Rate(4.0));
    EXPECT_EQ(0.5, member->Engine().GetRate());
    ASSERT_HRESULT_SUCCEEDED(graph->RemoveFilter(memberFilter.Get()));
}

INSTANTIATE_TEST_SUITE_P(GraphLink, GraphLinkOrder,
                         ::testing::Values(JoinOrderCase{"VideoFirst", true, true},
                                           JoinOrderCase{"MemberFirst", false, true},
                                           JoinOrderCase{"MemberFirstPassive", false, false},
                                           JoinOrderCase{"FoundAtPause", true, false}),
                         [](const ::testing::TestParamInfo<JoinOrderCase>& param) {
                             return std::string(param.param.name);
                         });

// Two video filters in one graph keep their own rates, as before; an audio member beside
// them does not tie them together either.
TEST(GraphLink, TwoVideoFiltersKeepTheirOwnRates) {
    for (const bool withAudio : {false, true}) {
        ComPtr<IGraphBuilder> graph = CreateFilterGraph();
        ASSERT_TRUE(graph);
        ComPtr<IBaseFilter> first = NewVideoFilter();
        ComPtr<IBaseFilter> second = NewVideoFilter();
        ASSERT_TRUE(first && second);
        ComPtr<IBaseFilter> audio = new CTestLinkMember(QMRateLinkRole_Audio, true);
        ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(first.Get(), L"First rate"));
        if (withAudio) {
            ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(audio.Get(), L"Audio"));
        }
        ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(second.Get(), L"Second rate"));
        ComPtr<IMediaControl> control;
        ASSERT_HRESULT_SUCCEEDED(graph.As(&control));
        ASSERT_HRESULT_SUCCEEDED(control->Pause());
        ASSERT_HRESULT_SUCCEEDED(control->Stop());
        ASSERT_EQ(S_OK, RateControlOf(first.Get())->put_Rate(2.0));
        ASSERT_EQ(S_OK, RateControlOf(second.Get())->put_Rate(3.0));
        EXPECT_EQ(2.0, RateOf(first.Get())) << withAudio;
        EXPECT_EQ(3.0, RateOf(second.Get())) << withAudio;
        graph->RemoveFilter(first.Get());
        graph->RemoveFilter(second.Get());
        graph->RemoveFilter(audio.Get());
    }
}

// In a running graph the video filter changes rate where the other member's stream stands,
// not at its own last frame: the frames up to that point keep the old rate.
TEST(GraphLink, VideoChangesAtThePositionOfTheStreamAhead) {
    ComPtr<IBaseFilter> video = NewVideoFilter();
    ASSERT_TRUE(video);
    auto* sink = new CTestSink();
    ComPtr<IBaseFilter> sinkFilter = sink;
    RateChain chain;
    ASSERT_HRESULT_SUCCEEDED(chain.Build(video.Get(), sinkFilter.Get()));
    auto* member = new CTestLinkMember(QMRateLinkRole_Audio, true);
    ComPtr<IBaseFilter> memberFilter = member;
    ASSERT_HRESULT_SUCCEEDED(chain.Graph()->AddFilter(memberFilter.Get(), L"Member"));
    ASSERT_HRESULT_SUCCEEDED(chain.Run());
    member->Engine().ResetStream();

    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(S_OK, chain.DeliverFrame(i));
    }
    // The member's stream stands five frames ahead of the video.
    LinkedStream ahead(member->Engine(), kTestFrameTime);
    ASSERT_TRUE(ahead.Ok());
    ASSERT_TRUE(ahead.PushUntil(15 * kTestFrameTime));
    ASSERT_EQ(S_OK, RateControlOf(video.Get())->put_Rate(2.0));
    for (int i = 10; i < 20; ++i) {
        ASSERT_EQ(S_OK, chain.DeliverFrame(i));
    }
    ASSERT_HRESULT_SUCCEEDED(chain.Stop());

    const std::vector<SampleRecord> samples = sink->Samples();
    ASSERT_EQ(20u, samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        const REFERENCE_TIME start = static_cast<REFERENCE_TIME>(i) * kTestFrameTime;
        const REFERENCE_TIME changeAt = 15 * kTestFrameTime;
        const auto map = [changeAt](REFERENCE_TIME t) {
            return t <= changeAt ? t : changeAt + (t - changeAt) / 2;
        };
        EXPECT_EQ(map(start), samples[i].start) << i;
        EXPECT_EQ(map(start + kTestFrameTime), samples[i].stop) << i;
    }
    chain.Release();
}

} // namespace
