/*
 * Brings the rate filters of one graph onto a shared rate link. LinkWithGraphMembers collects the
 * other members, drops the video members when there is more than one, picks or creates a link,
 * joins its own engine to it and then offers it to the members that hold another or none. With
 * nobody left to share with, or with self being one of several video filters, the engine is
 * unlinked and S_FALSE returned.
 */
#include "retiming/GraphRateLink.h"

#include <algorithm>
#include <vector>

#include <wrl/client.h>

#include "common/Guids.h"
#include "common/RateRange.h"
#include "platform/ComBoundary.h"
#include "platform/ResultMacros.h"
#include "retiming/RateLink.h"

using Microsoft::WRL::ComPtr;

namespace {

struct GraphMember {
    ComPtr<IQMRateLinkMember> member;
    QMRateLinkRole role;
    ComPtr<IQMRateLink> link;
};

// COM promises one pointer per object only for IUnknown; pointers to other interfaces of the same
// object may differ, so both sides are queried for it first.
bool SameObject(IUnknown* a, IUnknown* b) {
    ComPtr<IUnknown> identityA;
    ComPtr<IUnknown> identityB;
    return SUCCEEDED(a->QueryInterface(IID_PPV_ARGS(&identityA))) &&
           SUCCEEDED(b->QueryInterface(IID_PPV_ARGS(&identityB))) &&
           identityA.Get() == identityB.Get();
}

// The members of the graph other than `self`.
HRESULT FindOtherMembers(IFilterGraph* graph, IQMRateLinkMember* self,
                         std::vector<GraphMember>* others) {
    ComPtr<IEnumFilters> filters;
    RETURN_IF_FAILED(graph->EnumFilters(&filters));
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        GraphMember found{};
        if (FAILED(filter->QueryInterface(IID_IQMRateLinkMember,
                                          reinterpret_cast<void**>(found.member.GetAddressOf()))) ||
            SameObject(filter.Get(), self) || FAILED(found.member->GetLinkRole(&found.role))) {
            continue;
        }
        // The result is not checked: link starts null, and ChooseLink passes over a member without
        // one.
        found.member->GetRateLink(found.link.GetAddressOf());
        RETURN_IF_FAILED(CallAtComBoundary([&] {
            others->push_back(std::move(found));
            return S_OK;
        }));
    }
    return S_OK;
}

// Two video filters in one graph keep their own rates: in one chain their rates multiply.
// Every other member shares the link.
bool IsVideo(const GraphMember& member) {
    return member.role == QMRateLinkRole_Video;
}

void RemoveVideoMembersIfMany(std::vector<GraphMember>* others, QMRateLinkRole role) {
    // self is not in others, so its role is added: a video self and one other video member make 2.
    const auto videoMembers = std::count_if(others->begin(), others->end(), IsVideo) +
                              (role == QMRateLinkRole_Video ? 1 : 0);
    if (videoMembers > 1) {
        others->erase(std::remove_if(others->begin(), others->end(), IsVideo), others->end());
    }
}

// A link one of the members holds, else the engine's own, else a new one with the settings
// `settingsFrom` names.
HRESULT ChooseLink(const std::vector<GraphMember>& others, CRateEngine& engine,
                   LinkSettingsFrom settingsFrom, ComPtr<IQMRateLink>* link) {
    for (const GraphMember& other : others) {
        if (other.link != nullptr) {
            *link = other.link;
            return S_OK;
        }
    }
    *link = engine.CurrentLink();
    if (*link != nullptr) {
        return S_OK;
    }
    VARIANT_BOOL enable = engine.GetEnable();
    double rate = engine.GetRate();
    if (settingsFrom == LinkSettingsFrom::GraphMembers) {
        // The caller has returned already when others is empty, so front() exists.
        RETURN_IF_FAILED(others.front().member->GetRateSettings(&enable, &rate));
    }
    return CRateLink::Create(enable, PlayableRate(rate), link);
}

} // namespace

HRESULT LinkWithGraphMembers(IFilterGraph* graph, IQMRateLinkMember* self, QMRateLinkRole role,
                             CRateEngine& engine, LinkSettingsFrom settingsFrom) {
    RETURN_HR_IF_NULL(E_POINTER, graph);
    std::vector<GraphMember> others;
    RETURN_IF_FAILED(FindOtherMembers(graph, self, &others));
    // Taken before the removal, as a smaller count afterwards shows that video members were
    // dropped: a video self with one video and one non-video member goes from 2 to 1 and stays
    // unlinked.
    const size_t membersFound = others.size();
    RemoveVideoMembersIfMany(&others, role);
    const bool videoBesideVideo = role == QMRateLinkRole_Video && others.size() < membersFound;
    if (others.empty() || videoBesideVideo) {
        engine.Unlink();
        return S_FALSE;
    }
    ComPtr<IQMRateLink> link;
    RETURN_IF_FAILED(ChooseLink(others, engine, settingsFrom, &link));
    // The own engine joins first; if that fails, no other member has been touched.
    RETURN_IF_FAILED(engine.Link(link.Get()));
    for (const GraphMember& other : others) {
        if (other.link.Get() != link.Get()) {
            // A member that cannot join keeps its own rate; the others still share one.
            other.member->SetRateLink(link.Get());
        }
    }
    return S_OK;
}
