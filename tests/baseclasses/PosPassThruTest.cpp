/*
 * Checks that a CPosPassThru built over a filter's own pin hands IMediaSeeking and IMediaPosition
 * calls on to the pin connected to it, and brings the peer's result and output values back. The
 * calls sit in two tables of lambdas, which the fixture's tests run under different conditions: a
 * working peer, a peer told to answer another HRESULT, no peer, and a peer without seeking. The
 * fixture connects its own pin before it builds the pass-through, and drops both interfaces before
 * it counts pin references. Two tests outside the fixture cover a null pin and COM aggregation.
 */
#include "baseclasses/TestPins.h"

#include <uuids.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <functional>

#include "baseclasses/PosPassThru.h"

using Microsoft::WRL::ComPtr;

namespace {

// The filter's own pin connected to an upstream peer, and a pass-through over it.
class PosPassThruTest : public testing::Test {
protected:
    void SetUp() override {
        ownPin.ConnectTo(&peer);
        HRESULT hr = S_OK;
        // With a null outer unknown the object is its own identity. A constructor cannot return a
        // failure, so it reports one through hr, which therefore starts as S_OK.
        passThru = new CPosPassThru("pass-through", nullptr, &hr, &ownPin);
        ASSERT_EQ(hr, S_OK);
        // These two queries take the first references on the new object, and from here on the
        // ComPtr members keep it alive.
        passThru->NonDelegatingQueryInterface(IID_IMediaSeeking,
                                              reinterpret_cast<void**>(seeking.GetAddressOf()));
        passThru->NonDelegatingQueryInterface(IID_IMediaPosition,
                                              reinterpret_cast<void**>(position.GetAddressOf()));
        ASSERT_TRUE(seeking && position);
    }
    void TearDown() override {
        // Both interfaces must go before the counts are read: releasing the second one destroys
        // the pass-through, and a reference that it still held on a pin would show only after
        // that.
        seeking.Reset();
        position.Reset();
        // Every reference the pass-through took on the pins was given back.
        EXPECT_EQ(peer.References(), 0);
        EXPECT_EQ(ownPin.References(), 0);
    }

    SeekingPeerPin peer;
    StubPin ownPin;
    // Not an owner: the references are held by seeking and position, so this pointer is dangling
    // once TearDown has reset both.
    CPosPassThru* passThru = nullptr;
    ComPtr<IMediaSeeking> seeking;
    ComPtr<IMediaPosition> position;
};

// One IMediaSeeking call, the peer operation it must reach, and a check of what came back.
struct SeekingCase {
    // Name that the peer is expected to record in its calls list; it also labels failures through
    // SCOPED_TRACE.
    const char* peerCall;
    // Returns the HRESULT untouched so that each test can compare it with its own expectation.
    std::function<HRESULT(IMediaSeeking*)> call;
};

// Output values are compared only when the call succeeded, so the same entries also serve the
// tests in which the peer fails or is absent. S_FALSE counts as success here, so the values are
// still compared when the peer answers S_FALSE.
const SeekingCase kSeekingCases[] = {
    {"GetCapabilities",
     [](IMediaSeeking* s) {
         DWORD caps = 0;
         const HRESULT hr = s->GetCapabilities(&caps);
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(caps, PeerAnswers::kCapabilities);
         }
         return hr;
     }},
    {"CheckCapabilities",
     [](IMediaSeeking* s) {
         // The mask is both input and output: the caller passes the capabilities it asks about and
         // gets back those that are present, so the result is read from the same variable.
         DWORD caps = 0xFF;
         const HRESULT hr = s->CheckCapabilities(&caps);
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(caps, PeerAnswers::kCheckedCapabilities);
         }
         return hr;
     }},
    {"IsFormatSupported", [](IMediaSeeking* s) { return s->IsFormatSupported(&TIME_FORMAT_BYTE); }},
    {"QueryPreferredFormat",
     [](IMediaSeeking* s) {
         GUID f = GUID_NULL;
         const HRESULT hr = s->QueryPreferredFormat(&f);
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(f, TIME_FORMAT_MEDIA_TIME);
         }
         return hr;
     }},
    {"GetTimeFormat",
     [](IMediaSeeking* s) {
         GUID f = GUID_NULL;
         const HRESULT hr = s->GetTimeFormat(&f);
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(f, TIME_FORMAT_FRAME);
         }
         return hr;
     }},
    {"IsUsingTimeFormat",
     [](IMediaSeeking* s) { return s->IsUsingTimeFormat(&TIME_FORMAT_FIELD); }},
    {"SetTimeFormat", [](IMediaSeeking* s) { return s->SetTimeFormat(&TIME_FORMAT_SAMPLE); }},
    {"GetDuration",
     [](IMediaSeeking* s) {
         LONGLONG v = 0;
         const HRESULT hr = s->GetDuration(&v);
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(v, PeerAnswers::kDuration);
         }
         return hr;
     }},
    {"GetStopPosition",
     [](IMediaSeeking* s) {
         LONGLONG v = 0;
         const HRESULT hr = s->GetStopPosition(&v);
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(v, PeerAnswers::kStop);
         }
         return hr;
     }},
    {"GetCurrentPosition",
     [](IMediaSeeking* s) {
         LONGLONG v = 0;
         const HRESULT hr = s->GetCurrentPosition(&v);
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(v, PeerAnswers::kCurrent);
         }
         return hr;
     }},
    {"ConvertTimeFormat",
     [](IMediaSeeking* s) {
         LONGLONG v = 0;
         // The null source format has to travel through as null; ArgumentsReachThePeerAsGiven
         // checks that with the same arguments.
         const HRESULT hr = s->ConvertTimeFormat(&v, &TIME_FORMAT_FRAME, 42, nullptr);
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(v, PeerAnswers::kConverted);
         }
         return hr;
     }},
    {"SetPositions",
     [](IMediaSeeking* s) {
         LONGLONG current = 100;
         LONGLONG stop = 900;
         // The two positions use different flags, so a mix-up between current and stop can be seen
         // when the recorded arguments are compared.
         return s->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                AM_SEEKING_IncrementalPositioning);
     }},
    {"GetPositions",
     [](IMediaSeeking* s) {
         LONGLONG current = 0;
         LONGLONG stop = 0;
         const HRESULT hr = s->GetPositions(&current, &stop);
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(current, PeerAnswers::kCurrent);
         }
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(stop, PeerAnswers::kStop);
         }
         return hr;
     }},
    {"GetAvailable",
     [](IMediaSeeking* s) {
         LONGLONG earliest = 0;
         LONGLONG latest = 0;
         const HRESULT hr = s->GetAvailable(&earliest, &latest);
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(earliest, PeerAnswers::kEarliest);
         }
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(latest, PeerAnswers::kLatest);
         }
         return hr;
     }},
    {"SetRate", [](IMediaSeeking* s) { return s->SetRate(0.25); }},
    {"GetRate",
     [](IMediaSeeking* s) {
         double r = 0;
         const HRESULT hr = s->GetRate(&r);
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(r, PeerAnswers::kRate);
         }
         return hr;
     }},
    {"GetPreroll",
     [](IMediaSeeking* s) {
         LONGLONG v = 0;
         const HRESULT hr = s->GetPreroll(&v);
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(v, PeerAnswers::kPreroll);
         }
         return hr;
     }},
};

// The IMediaPosition counterpart of SeekingCase; the separate type is needed because the lambda
// takes the other interface.
struct PositionCase {
    const char* peerCall;
    std::function<HRESULT(IMediaPosition*)> call;
};

// Works like kSeekingCases, but times are REFTIME, a double in seconds. The doubles are compared
// exactly, which holds as long as the pass-through does no arithmetic on them.
const PositionCase kPositionCases[] = {
    {"get_Duration",
     [](IMediaPosition* p) {
         REFTIME t = 0;
         const HRESULT hr = p->get_Duration(&t);
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(t, PeerAnswers::kDurationSeconds);
         }
         return hr;
     }},
    {"put_CurrentPosition", [](IMediaPosition* p) { return p->put_CurrentPosition(1.5); }},
    {"get_CurrentPosition",
     [](IMediaPosition* p) {
         REFTIME t = 0;
         const HRESULT hr = p->get_CurrentPosition(&t);
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(t, PeerAnswers::kCurrentSeconds);
         }
         return hr;
     }},
    {"get_StopTime",
     [](IMediaPosition* p) {
         REFTIME t = 0;
         const HRESULT hr = p->get_StopTime(&t);
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(t, PeerAnswers::kStopSeconds);
         }
         return hr;
     }},
    {"put_StopTime", [](IMediaPosition* p) { return p->put_StopTime(8.0); }},
    {"get_PrerollTime",
     [](IMediaPosition* p) {
         REFTIME t = 0;
         const HRESULT hr = p->get_PrerollTime(&t);
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(t, PeerAnswers::kPrerollSeconds);
         }
         return hr;
     }},
    {"put_PrerollTime", [](IMediaPosition* p) { return p->put_PrerollTime(0.75); }},
    {"put_Rate", [](IMediaPosition* p) { return p->put_Rate(3.0); }},
    {"get_Rate",
     [](IMediaPosition* p) {
         double r = 0;
         const HRESULT hr = p->get_Rate(&r);
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(r, PeerAnswers::kRate);
         }
         return hr;
     }},
    {"CanSeekForward",
     [](IMediaPosition* p) {
         // Starts at a value that is neither OATRUE (-1) nor OAFALSE (0), so an output left
         // unwritten cannot be mistaken for either answer.
         LONG b = -5;
         const HRESULT hr = p->CanSeekForward(&b);
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(b, PeerAnswers::kCanSeekForward);
         }
         return hr;
     }},
    {"CanSeekBackward",
     [](IMediaPosition* p) {
         LONG b = -5;
         const HRESULT hr = p->CanSeekBackward(&b);
         if (SUCCEEDED(hr)) {
             EXPECT_EQ(b, PeerAnswers::kCanSeekBackward);
         }
         return hr;
     }},
};

} // namespace

TEST_F(PosPassThruTest, EverySeekingCallReachesTheSameOperationOfThePeer) {
    for (const SeekingCase& c : kSeekingCases) {
        SCOPED_TRACE(c.peerCall);
        // The record grows with each call, so it is emptied first to hold only what this case
        // causes.
        peer.calls.clear();
        EXPECT_EQ(c.call(seeking.Get()), S_OK);
        // Comparing the whole list checks the count as well as the name: for GetDuration it must
        // be exactly {"GetDuration"}, so a second call or an additional helper call on the peer
        // fails too.
        EXPECT_EQ(peer.calls, std::vector<std::string>{c.peerCall});
    }
}

TEST_F(PosPassThruTest, EveryPositionCallReachesTheSameOperationOfThePeer) {
    for (const PositionCase& c : kPositionCases) {
        SCOPED_TRACE(c.peerCall);
        peer.calls.clear();
        EXPECT_EQ(c.call(position.Get()), S_OK);
        EXPECT_EQ(peer.calls, std::vector<std::string>{c.peerCall});
    }
}

// Uses a success code other than S_OK, a general failure and a DirectShow failure, so a
// pass-through that turned S_FALSE into S_OK, or one error into another, would be caught.
TEST_F(PosPassThruTest, ThePeersAnswerComesBackUnchanged) {
    for (const HRESULT answer : {S_FALSE, E_UNEXPECTED, VFW_E_WRONG_STATE}) {
        // Applies to every call that follows until it is set again, so one assignment covers both
        // tables.
        peer.result = answer;
        for (const SeekingCase& c : kSeekingCases) {
            SCOPED_TRACE(c.peerCall);
            EXPECT_EQ(c.call(seeking.Get()), answer);
        }
        for (const PositionCase& c : kPositionCases) {
            SCOPED_TRACE(c.peerCall);
            EXPECT_EQ(c.call(position.Get()), answer);
        }
    }
}

// The tables show which operation was reached and what came back; this test looks at what the peer
// was given, using the values it stored from the latest call.
TEST_F(PosPassThruTest, ArgumentsReachThePeerAsGiven) {
    LONGLONG current = 100;
    LONGLONG stop = 900;
    EXPECT_EQ(seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                    AM_SEEKING_IncrementalPositioning),
              S_OK);
    EXPECT_EQ(peer.current, 100);
    EXPECT_EQ(peer.stop, 900);
    EXPECT_EQ(peer.currentFlags, static_cast<DWORD>(AM_SEEKING_AbsolutePositioning));
    EXPECT_EQ(peer.stopFlags, static_cast<DWORD>(AM_SEEKING_IncrementalPositioning));

    // Starts from a plain zero because only the inputs matter here; the converted value is checked
    // by the table entry.
    LONGLONG target = 0;
    EXPECT_EQ(seeking->ConvertTimeFormat(&target, &TIME_FORMAT_FRAME, 42, nullptr), S_OK);
    EXPECT_EQ(peer.source, 42);
    EXPECT_EQ(peer.targetFormat, TIME_FORMAT_FRAME);
    // A pass-through that replaced the null with a concrete format would fail here, even if the
    // conversion result were the same.
    EXPECT_TRUE(peer.sourceFormatNull);

    EXPECT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_SAMPLE), S_OK);
    EXPECT_EQ(peer.format, TIME_FORMAT_SAMPLE);
    EXPECT_EQ(seeking->SetRate(0.25), S_OK);
    // 0.25 and 8.0 have exact binary representations, so plain equality is enough for these
    // doubles.
    EXPECT_EQ(peer.rate, 0.25);
    EXPECT_EQ(position->put_StopTime(8.0), S_OK);
    EXPECT_EQ(peer.time, 8.0);
}

TEST_F(PosPassThruTest, WithoutAPeerEveryCallAnswersNotConnected) {
    // The pin is disconnected after the pass-through was built, so the expected answer requires
    // looking up the peer at the time of the call; a peer remembered from construction would still
    // be called.
    ownPin.ConnectTo(nullptr);
    for (const SeekingCase& c : kSeekingCases) {
        SCOPED_TRACE(c.peerCall);
        EXPECT_EQ(c.call(seeking.Get()), VFW_E_NOT_CONNECTED);
    }
    for (const PositionCase& c : kPositionCases) {
        SCOPED_TRACE(c.peerCall);
        EXPECT_EQ(c.call(position.Get()), VFW_E_NOT_CONNECTED);
    }
    // The list was never filled in this test, so being empty proves that the former peer was left
    // alone.
    EXPECT_TRUE(peer.calls.empty());
}

// Separates two failures: with no peer the answer is VFW_E_NOT_CONNECTED, while a connected peer
// that lacks the interfaces gives E_NOTIMPL.
TEST_F(PosPassThruTest, APeerWithoutSeekingAnswersNotImplemented) {
    StubPin plainPeer;
    ownPin.ConnectTo(&plainPeer);
    for (const SeekingCase& c : kSeekingCases) {
        SCOPED_TRACE(c.peerCall);
        EXPECT_EQ(c.call(seeking.Get()), E_NOTIMPL);
    }
    for (const PositionCase& c : kPositionCases) {
        SCOPED_TRACE(c.peerCall);
        EXPECT_EQ(c.call(position.Get()), E_NOTIMPL);
    }
    // Has to be checked here, because plainPeer is local and gone by the time TearDown looks at
    // the other two pins.
    EXPECT_EQ(plainPeer.References(), 0);
}

// The failed construction still leaves an object that can be queried, and its calls must answer
// without touching the null pin.
TEST(PosPassThruConstruction, ANullPinIsRefusedAndNeverCalled) {
    HRESULT hr = S_OK;
    auto* passThru = new CPosPassThru("pass-through", nullptr, &hr, nullptr);
    EXPECT_EQ(hr, E_POINTER);
    ComPtr<IMediaSeeking> seeking;
    // An assertion rather than an expectation, since the call below dereferences seeking. The
    // reference taken here is also the one whose release frees the object.
    ASSERT_EQ(passThru->NonDelegatingQueryInterface(
                  IID_IMediaSeeking, reinterpret_cast<void**>(seeking.GetAddressOf())),
              S_OK);
    LONGLONG duration = 0;
    EXPECT_EQ(seeking->GetDuration(&duration), VFW_E_NOT_CONNECTED);
}

TEST(PosPassThruConstruction, AggregatedItsInterfacesShareTheOuterIdentity) {
    // The outer unknown here is a pin, which answers neither interface itself.
    StubPin outer;
    StubPin ownPin;
    HRESULT hr = S_OK;
    auto* passThru = new CPosPassThru("pass-through", &outer, &hr, &ownPin);
    // Takes a reference on the inner object itself. The interface references below go to the outer
    // object, so without this one nothing would hold the pass-through.
    passThru->NonDelegatingAddRef();
    IMediaSeeking* seeking = nullptr;
    ASSERT_EQ(passThru->NonDelegatingQueryInterface(IID_IMediaSeeking,
                                                    reinterpret_cast<void**>(&seeking)),
              S_OK);
    EXPECT_EQ(outer.References(), 1); // the reference went to the outer object
    ComPtr<IUnknown> identity;
    EXPECT_EQ(
        seeking->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.GetAddressOf())),
        S_OK);
    // COM demands that a query for IUnknown gives the same pointer from any interface of an
    // object; for an aggregated part that is the outer unknown.
    EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(&outer));
    identity.Reset();
    // Released by hand from a raw pointer, so that the outer count can be read at this exact
    // point: identity has gone already, and this is the last reference.
    seeking->Release();
    EXPECT_EQ(outer.References(), 0);
    // Matches the NonDelegatingAddRef above and destroys the inner object while both pins still
    // exist.
    passThru->NonDelegatingRelease();
}
