
/*
 * Checks how an in-place filter's two pins describe themselves, negotiate types and connect, with
 * a test source upstream and a test sink downstream. A test sets the types that source, sink or
 * filter offer, accept or refuse, adds the three filters to the graph, connects one side or both,
 * and then reads the type back at the pins. Each side depends on the other: a pin offers the types
 * of the peer across the filter, and a connection made with a new type moves the opposite
 * connection to it. The order of the two connect calls therefore decides which side is
 * reconnected.
 */
#include "InPlaceGraph.h"

using Microsoft::WRL::ComPtr;

namespace {

class ConnectionTest : public InPlaceGraph {
protected:
    // Pin names and ids of one pin.
    static std::wstring PinName(IPin* pin) {
        PIN_INFO info = {};
        if (FAILED(pin->QueryPinInfo(&info))) {
            return L"";
        }
        // QueryPinInfo returns the owning filter with a reference added. Only the name is wanted
        // here, so the reference is given back at once; keeping it would leave the filter alive
        // after the test.
        if (info.pFilter != nullptr) {
            info.pFilter->Release();
        }
        return info.achName;
    }

    static std::wstring PinId(IPin* pin) {
        LPWSTR id = nullptr;
        if (FAILED(pin->QueryId(&id))) {
            return L"";
        }
        std::wstring text = id;
        // The id is allocated by the pin with the COM task allocator and belongs to the caller, so
        // it is freed once its text has been copied.
        CoTaskMemFree(id);
        return text;
    }

    // Subtypes an enumerator lists.
    static std::vector<GUID> ListSubtypes(IEnumMediaTypes* types) {
        std::vector<GUID> subtypes;
        AM_MEDIA_TYPE* type = nullptr;
        // Asking for one type at a time makes S_OK mean "one delivered" and ends the loop on
        // S_FALSE or an error. Each delivered type is the caller's, and DeleteMediaType frees its
        // format block as well as the structure.
        while (types->Next(1, &type, nullptr) == S_OK) {
            subtypes.push_back(type->subtype);
            DeleteMediaType(type);
        }
        return subtypes;
    }

    // Built with the same 8 and 4 as m_type, so a test that mixes the two types turns on the
    // subtype rather than on the size.
    CMediaType m_yuy2 = MakeYuy2Type(8, 4);
};

TEST_F(ConnectionTest, EnumeratesBothPinsAndFindsThemById) {
    AddFilters();
    ComPtr<IEnumPins> pins;
    ASSERT_HRESULT_SUCCEEDED(m_filterBase->EnumPins(&pins));
    IPin* fetched[3] = {};
    ULONG count = 0;
    // Three pins are requested from a filter that has two, so Next delivers both, reports 2 and
    // answers S_FALSE. The checks below rely on the input coming first.
    ASSERT_EQ(S_FALSE, pins->Next(3, fetched, &count));
    ASSERT_EQ(2u, count);
    ComPtr<IPin> input;
    ComPtr<IPin> output;
    // The enumerator has already added a reference for each pin. Attach takes it over without
    // adding another, so the ComPtr releases exactly what was handed out.
    input.Attach(fetched[0]);
    output.Attach(fetched[1]);

    const struct {
        IPin* pin;
        const wchar_t* name;
        const wchar_t* id;
        PIN_DIRECTION direction;
    } expected[] = {{input.Get(), L"Input", L"In", PINDIR_INPUT},
                    {output.Get(), L"Output", L"Out", PINDIR_OUTPUT}};
    for (const auto& pin : expected) {
        SCOPED_TRACE(pin.id);
        EXPECT_EQ(pin.name, PinName(pin.pin));
        EXPECT_EQ(pin.id, PinId(pin.pin));
        PIN_DIRECTION direction;
        ASSERT_HRESULT_SUCCEEDED(pin.pin->QueryDirection(&direction));
        EXPECT_EQ(pin.direction, direction);
        ComPtr<IPin> found;
        ASSERT_EQ(S_OK, m_filterBase->FindPin(pin.id, &found));
        EXPECT_EQ(pin.pin, found.Get());
    }
    ComPtr<IPin> missing;
    // "Input" is the pin's name while its id is "In". FindPin matches ids only, and it must leave
    // a null pointer behind when nothing matches.
    EXPECT_EQ(VFW_E_NOT_FOUND, m_filterBase->FindPin(L"Input", &missing));
    EXPECT_EQ(nullptr, missing.Get());

    // Reset, Skip and Clone keep their place.
    ASSERT_EQ(S_OK, pins->Reset());
    // Skip(1) moves past the input, and the clone starts from that position, so its first pin is
    // the output. Reading from the clone does not move the original: it still has one pin left,
    // which is why Skip(2) then answers S_FALSE.
    ASSERT_EQ(S_OK, pins->Skip(1));
    ComPtr<IEnumPins> clone;
    ASSERT_HRESULT_SUCCEEDED(pins->Clone(&clone));
    ComPtr<IPin> second;
    ASSERT_EQ(S_OK, clone->Next(1, &second, nullptr));
    EXPECT_EQ(output.Get(), second.Get());
    EXPECT_EQ(S_FALSE, pins->Skip(2));
}

TEST_F(ConnectionTest, FilterReportsItsGraphAndNameAndPinsReportTheFilter) {
    AddFilters();
    FILTER_INFO info = {};
    ASSERT_HRESULT_SUCCEEDED(m_filterBase->QueryFilterInfo(&info));
    EXPECT_STREQ(L"In-place", info.achName);
    ComPtr<IFilterGraph> graph;
    // QueryFilterInfo adds a reference to the graph, which this ComPtr now owns. That also lets
    // info be filled again further down without losing a reference.
    graph.Attach(info.pGraph);
    ComPtr<IFilterGraph> expected;
    // The graph is asked for IFilterGraph so that two pointers to the same interface are compared;
    // pointers to different interfaces of one object may differ.
    ASSERT_HRESULT_SUCCEEDED(m_graph.As(&expected));
    EXPECT_EQ(expected.Get(), graph.Get());

    PIN_INFO pinInfo = {};
    ASSERT_HRESULT_SUCCEEDED(Pin(m_filterBase, PINDIR_OUTPUT)->QueryPinInfo(&pinInfo));
    ComPtr<IBaseFilter> owner;
    owner.Attach(pinInfo.pFilter);
    EXPECT_EQ(m_filterBase.Get(), owner.Get());

    // Leaving the graph clears both.
    ASSERT_HRESULT_SUCCEEDED(m_graph->RemoveFilter(m_filterBase.Get()));
    ASSERT_HRESULT_SUCCEEDED(m_filterBase->QueryFilterInfo(&info));
    EXPECT_EQ(nullptr, info.pGraph);
    EXPECT_STREQ(L"", info.achName);
}

TEST_F(ConnectionTest, EachPinOffersThePeerTypesOfTheOtherSide) {
    m_source->AddMediaType(m_yuy2);
    AddFilters();
    ComPtr<IEnumMediaTypes> types;
    // With the input unconnected there is no upstream peer whose types could be passed on, so the
    // output answers an error instead of an empty list.
    EXPECT_EQ(VFW_E_NOT_CONNECTED, Pin(m_filterBase, PINDIR_OUTPUT)->EnumMediaTypes(&types));
    ASSERT_HRESULT_SUCCEEDED(ConnectSourceToFilter());
    ASSERT_HRESULT_SUCCEEDED(Pin(m_filterBase, PINDIR_OUTPUT)->EnumMediaTypes(&types));
    // This is the source's list in its own order: RGB24 from the fixture, then the added YUY2.
    EXPECT_EQ((std::vector<GUID>{MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YUY2}),
              ListSubtypes(types.Get()));

    m_sink->AddPreferredType(m_yuy2);
    ASSERT_HRESULT_SUCCEEDED(ConnectFilterToSink());
    ASSERT_HRESULT_SUCCEEDED(Pin(m_filterBase, PINDIR_INPUT)->EnumMediaTypes(&types));
    // The direction is now reversed: the input lists what the sink prefers, and that is YUY2
    // alone.
    EXPECT_EQ((std::vector<GUID>{MEDIASUBTYPE_YUY2}), ListSubtypes(types.Get()));
}

TEST_F(ConnectionTest, BothConnectionsCarryTheSameType) {
    AddAndConnect();
    // ConnectionType returns an empty CMediaType for an unconnected pin, so these comparisons also
    // fail if a connection is missing.
    EXPECT_TRUE(ConnectionType(m_filterBase, PINDIR_INPUT) == m_type);
    EXPECT_TRUE(ConnectionType(m_filterBase, PINDIR_OUTPUT) == m_type);
    EXPECT_TRUE(ConnectionType(m_sinkFilter, PINDIR_INPUT) == m_type);
}

TEST_F(ConnectionTest, OutputConnectedWithAnotherTypeReconnectsTheInput) {
    m_source->AddMediaType(m_yuy2);
    m_sink->AddPreferredType(m_yuy2);
    m_sink->AddAcceptedType(m_yuy2);
    AddFilters();
    ASSERT_HRESULT_SUCCEEDED(ConnectSourceToFilter());
    // The source's first type wins while nothing is connected downstream. This precondition shows
    // that the YUY2 found at the input later comes from a reconnection.
    ASSERT_EQ(MEDIASUBTYPE_RGB24, ConnectionType(m_filterBase, PINDIR_INPUT).subtype);
    ASSERT_HRESULT_SUCCEEDED(ConnectFilterToSink());
    EXPECT_EQ(MEDIASUBTYPE_YUY2, ConnectionType(m_sinkFilter, PINDIR_INPUT).subtype);
    EXPECT_EQ(MEDIASUBTYPE_YUY2, ConnectionType(m_filterBase, PINDIR_INPUT).subtype);
    // The source's own pin is checked too, since a reconnection has to change both ends of the
    // upstream link.
    EXPECT_EQ(MEDIASUBTYPE_YUY2, ConnectionType(m_sourceFilter, PINDIR_OUTPUT).subtype);
}

TEST_F(ConnectionTest, InputConnectedWithAnotherTypeReconnectsTheOutput) {
    m_sink->AddPreferredType(m_yuy2);
    AddFilters();
    // The output is connected before there is anything upstream, so the sink's preferred YUY2
    // decides the type. The source then brings RGB24, and the sink side has to follow.
    ASSERT_HRESULT_SUCCEEDED(ConnectFilterToSink());
    ASSERT_EQ(MEDIASUBTYPE_YUY2, ConnectionType(m_sinkFilter, PINDIR_INPUT).subtype);
    ASSERT_HRESULT_SUCCEEDED(ConnectSourceToFilter());
    EXPECT_EQ(MEDIASUBTYPE_RGB24, ConnectionType(m_filterBase, PINDIR_INPUT).subtype);
    EXPECT_EQ(MEDIASUBTYPE_RGB24, ConnectionType(m_filterBase, PINDIR_OUTPUT).subtype);
    EXPECT_EQ(MEDIASUBTYPE_RGB24, ConnectionType(m_sinkFilter, PINDIR_INPUT).subtype);
}

TEST_F(ConnectionTest, TypesTheFilterOrTheOtherSideRefusesAreNotAccepted) {
    m_source->AddMediaType(m_yuy2);
    m_sink->AddAcceptedType(m_type);
    AddFilters();
    m_filter->RefuseSubtype(MEDIASUBTYPE_YUY2);
    ComPtr<IPin> input = Pin(m_filterBase, PINDIR_INPUT);
    EXPECT_EQ(S_FALSE, input->QueryAccept(&m_yuy2));
    EXPECT_EQ(S_OK, input->QueryAccept(&m_type));
    CMediaType audio(&MEDIATYPE_Audio);
    EXPECT_EQ(S_FALSE, input->QueryAccept(&audio));
    // Naming a type leaves the graph no alternative to try, so the filter's refusal of YUY2 fails
    // the whole connection.
    EXPECT_HRESULT_FAILED(
        m_graph->ConnectDirect(Pin(m_sourceFilter, PINDIR_OUTPUT).Get(), input.Get(), &m_yuy2));

    // Connecting skips the refused type.
    ASSERT_HRESULT_SUCCEEDED(ConnectSourceToFilter());
    EXPECT_EQ(MEDIASUBTYPE_RGB24, ConnectionType(m_filterBase, PINDIR_INPUT).subtype);

    // With the output connected, the downstream filter has its say as well.
    ASSERT_HRESULT_SUCCEEDED(ConnectFilterToSink());
    // Same subtype as the connected type but another size, so the refusal does not come from the
    // subtype set on the filter.
    CMediaType smaller = MakeRgb24Type(4, 4);
    EXPECT_EQ(S_FALSE, input->QueryAccept(&smaller));
    EXPECT_EQ(S_FALSE, Pin(m_filterBase, PINDIR_OUTPUT)->QueryAccept(&m_yuy2));
    EXPECT_EQ(S_OK, input->QueryAccept(&m_type));
}

// Peers tell a type that does not fit from a real failure by VFW_E_TYPE_NOT_ACCEPTED: the
// general answers of a type check become that code, specific ones pass through.
TEST_F(ConnectionTest, RefusedTypeAnswersTheRefusalCodeAtBothEnds) {
    // S_FALSE is the case to watch: it is a success code, so a plain FAILED check would take this
    // refusal for consent.
    const struct {
        HRESULT checkAnswer;
        HRESULT connectAnswer;
    } cases[] = {{E_FAIL, VFW_E_TYPE_NOT_ACCEPTED},
                 {E_INVALIDARG, VFW_E_TYPE_NOT_ACCEPTED},
                 {S_FALSE, VFW_E_TYPE_NOT_ACCEPTED},
                 {VFW_E_TYPE_NOT_ACCEPTED, VFW_E_TYPE_NOT_ACCEPTED},
                 {VFW_E_INVALID_MEDIA_TYPE, VFW_E_INVALID_MEDIA_TYPE}};
    // The sink takes YUY2, which leaves the filter's own check as the source of each refusal
    // below.
    m_sink->AddAcceptedType(m_yuy2);
    AddFilters();
    ComPtr<IPin> sourceOutput = Pin(m_sourceFilter, PINDIR_OUTPUT);
    ComPtr<IPin> input = Pin(m_filterBase, PINDIR_INPUT);
    ComPtr<IPin> output = Pin(m_filterBase, PINDIR_OUTPUT);
    ComPtr<IPin> sinkInput = Pin(m_sinkFilter, PINDIR_INPUT);
    ASSERT_HRESULT_SUCCEEDED(ConnectSourceToFilter());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.checkAnswer);
        m_filter->RefuseSubtype(MEDIASUBTYPE_YUY2, c.checkAnswer);
        // The output side checks the type before it offers it downstream.
        EXPECT_EQ(c.connectAnswer, output->Connect(sinkInput.Get(), &m_yuy2));
        // ReleaseAndGetAddressOf empties sinkInput before the call, and an unconnected pin has no
        // peer to return. The sink's pin must therefore be fetched again before the next round
        // uses it.
        EXPECT_EQ(VFW_E_NOT_CONNECTED, output->ConnectedTo(sinkInput.ReleaseAndGetAddressOf()));
        sinkInput = Pin(m_sinkFilter, PINDIR_INPUT);
    }
    // The input side answers the connecting pin directly.
    ASSERT_HRESULT_SUCCEEDED(m_graph->Disconnect(sourceOutput.Get()));
    ASSERT_HRESULT_SUCCEEDED(m_graph->Disconnect(input.Get()));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.checkAnswer);
        m_filter->RefuseSubtype(MEDIASUBTYPE_YUY2, c.checkAnswer);
        EXPECT_EQ(c.connectAnswer, input->ReceiveConnection(sourceOutput.Get(), &m_yuy2));
    }
}

TEST_F(ConnectionTest, PinRulesOfTheInterfaceHold) {
    AddAndConnect();
    ComPtr<IPin> input = Pin(m_filterBase, PINDIR_INPUT);
    ComPtr<IPin> output = Pin(m_filterBase, PINDIR_OUTPUT);
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED,
              output->Connect(Pin(m_sinkFilter, PINDIR_INPUT).Get(), nullptr));
    ComPtr<IPin> peer;
    ASSERT_EQ(S_OK, input->ConnectedTo(&peer));
    EXPECT_EQ(Pin(m_sourceFilter, PINDIR_OUTPUT).Get(), peer.Get());

    RunWithoutClock();
    // A connection may only be broken while the filter is stopped. The Stop that follows is needed
    // for the disconnects further down to succeed.
    EXPECT_EQ(VFW_E_NOT_STOPPED, input->Disconnect());
    ASSERT_HRESULT_SUCCEEDED(m_mediaControl->Stop());

    ASSERT_HRESULT_SUCCEEDED(m_graph->Disconnect(output.Get()));
    ASSERT_HRESULT_SUCCEEDED(m_graph->Disconnect(Pin(m_sinkFilter, PINDIR_INPUT).Get()));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, output->ConnectedTo(&peer));
    // peer held the source's pin from the earlier query, so null here shows that no stale pointer
    // survives a failed ConnectedTo.
    EXPECT_EQ(nullptr, peer.Get());
    AM_MEDIA_TYPE type = {};
    EXPECT_EQ(VFW_E_NOT_CONNECTED, output->ConnectionMediaType(&type));
    // Disconnecting an unconnected pin is no error; S_FALSE only says there was nothing to do.
    EXPECT_EQ(S_FALSE, output->Disconnect());
    // Two outputs never connect.
    EXPECT_EQ(VFW_E_INVALID_DIRECTION,
              output->Connect(Pin(m_sourceFilter, PINDIR_OUTPUT).Get(), &m_type));
}

} // namespace
