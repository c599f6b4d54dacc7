/*
 * Checks an object that has no seeking until Init gives it a pass-through over a pin. The tests
 * hold it by ISeekingPassThru, call Init, then query for IMediaSeeking or IMediaPosition, whose
 * calls end at the peer of that pin. Init gets the pass-through from the virtual
 * CreatePosPassThru, which the Doubling classes override to change an answer on its way back.
 * Other tests cover an early query, a failed or repeated Init, and the identity and lifetime that
 * the interfaces share.
 */
#include "baseclasses/TestPins.h"

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <new>

#include "baseclasses/SeekingPassThru.h"

using Microsoft::WRL::ComPtr;

namespace {

// A converting pass-through the way a rate filter makes one: it doubles the duration.
class DoublingPosPassThru : public CPosPassThru {
public:
    DoublingPosPassThru(IUnknown* outer, HRESULT* phr, IPin* pin)
        : CPosPassThru(nullptr, outer, phr, pin) {}

    STDMETHODIMP GetDuration(LONGLONG* duration) override {
        const HRESULT hr = CPosPassThru::GetDuration(duration);
        // Any other answer, S_FALSE included, leaves the value as the base class left it.
        if (hr == S_OK) {
            *duration *= 2;
        }
        return hr;
    }
};

class DoublingSeekingPassThru : public CSeekingPassThru {
public:
    DoublingSeekingPassThru() : CSeekingPassThru(nullptr, nullptr, nullptr) {}
    // Neither TRUE (1) nor FALSE (0), so a hook that was not called shows up.
    BOOL rendererSeen = -1;

protected:
    CPosPassThru* CreatePosPassThru(BOOL renderer, IPin* pin, HRESULT* phr) override {
        rendererSeen = renderer;
        // GetOwner() as the outer object makes the new pass-through share the seeking object's
        // identity and reference count. If memory runs out the result is null, not an exception.
        return new (std::nothrow) DoublingPosPassThru(GetOwner(), phr, pin);
    }
};

// Drops the HRESULT: a refused query comes back as a null pointer, which callers test. Interface
// and riid must name the same interface, as the cast hides a mismatch.
template <typename Interface> ComPtr<Interface> Query(IUnknown* object, REFIID riid) {
    ComPtr<Interface> result;
    object->QueryInterface(riid, reinterpret_cast<void**>(result.GetAddressOf()));
    return result;
}

// The returned pointer holds the only reference, so dropping it destroys the object.
ComPtr<ISeekingPassThru> NewSeekingPassThru() {
    HRESULT hr = S_OK;
    auto* object = new CSeekingPassThru(nullptr, nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    ComPtr<ISeekingPassThru> seeking;
    object->NonDelegatingQueryInterface(IID_ISeekingPassThru,
                                        reinterpret_cast<void**>(seeking.GetAddressOf()));
    return seeking;
}

} // namespace

class SeekingPassThruTest : public testing::Test {
protected:
    void SetUp() override { ownPin.ConnectTo(&peer); }
    // The tests' local interface pointers are gone by now, so a count left over means a reference
    // was not given back.
    void TearDown() override {
        EXPECT_EQ(peer.References(), 0);
        EXPECT_EQ(ownPin.References(), 0);
    }
    SeekingPeerPin peer;
    StubPin ownPin;
};

TEST_F(SeekingPassThruTest, AfterInitSeekingCallsReachTheInputPinsPeer) {
    ComPtr<ISeekingPassThru> object = NewSeekingPassThru();
    ASSERT_EQ(object->Init(FALSE, &ownPin), S_OK);

    ComPtr<IMediaSeeking> seeking = Query<IMediaSeeking>(object.Get(), IID_IMediaSeeking);
    ComPtr<IMediaPosition> position = Query<IMediaPosition>(object.Get(), IID_IMediaPosition);
    ASSERT_TRUE(seeking && position);
    LONGLONG stop = 0;
    EXPECT_EQ(seeking->GetStopPosition(&stop), S_OK);
    EXPECT_EQ(stop, PeerAnswers::kStop);
    REFTIME duration = 0;
    EXPECT_EQ(position->get_Duration(&duration), S_OK);
    EXPECT_EQ(duration, PeerAnswers::kDurationSeconds);
    // Both interfaces reach the same peer, logged in the order of the calls.
    EXPECT_EQ(peer.calls, (std::vector<std::string>{"GetStopPosition", "get_Duration"}));
}

TEST_F(SeekingPassThruTest, BeforeInitThereIsNoSeeking) {
    ComPtr<ISeekingPassThru> object = NewSeekingPassThru();
    EXPECT_FALSE(Query<IMediaSeeking>(object.Get(), IID_IMediaSeeking));
    EXPECT_FALSE(Query<IMediaPosition>(object.Get(), IID_IMediaPosition));
}

TEST_F(SeekingPassThruTest, ASecondInitFailsAndKeepsTheFirstPin) {
    ComPtr<ISeekingPassThru> object = NewSeekingPassThru();
    ASSERT_EQ(object->Init(FALSE, &ownPin), S_OK);
    // This pin has no peer, so GetDuration could not succeed below if the second Init had replaced
    // the first pin.
    StubPin otherPin;
    EXPECT_EQ(object->Init(TRUE, &otherPin), E_FAIL);

    LONGLONG duration = 0;
    EXPECT_EQ(Query<IMediaSeeking>(object.Get(), IID_IMediaSeeking)->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, PeerAnswers::kDuration);
}

TEST_F(SeekingPassThruTest, AFailedInitIsForgotten) {
    ComPtr<ISeekingPassThru> object = NewSeekingPassThru();
    EXPECT_EQ(object->Init(FALSE, nullptr), E_POINTER);
    EXPECT_FALSE(Query<IMediaSeeking>(object.Get(), IID_IMediaSeeking));
    // Had the failed attempt been kept, this would count as a second Init and return E_FAIL.
    EXPECT_EQ(object->Init(FALSE, &ownPin), S_OK);
    EXPECT_TRUE(Query<IMediaSeeking>(object.Get(), IID_IMediaSeeking));
}

TEST_F(SeekingPassThruTest, AllInterfacesShareOneIdentity) {
    ComPtr<ISeekingPassThru> object = NewSeekingPassThru();
    ASSERT_EQ(object->Init(FALSE, &ownPin), S_OK);
    ComPtr<IUnknown> identity = Query<IUnknown>(object.Get(), IID_IUnknown);
    ComPtr<IMediaSeeking> seeking = Query<IMediaSeeking>(object.Get(), IID_IMediaSeeking);
    ComPtr<IMediaPosition> position = Query<IMediaPosition>(object.Get(), IID_IMediaPosition);
    EXPECT_EQ(Query<IUnknown>(seeking.Get(), IID_IUnknown), identity);
    EXPECT_EQ(Query<IUnknown>(position.Get(), IID_IUnknown), identity);
    // The way back matters too: a query on the pass-through's interface has to reach the
    // interfaces of the object around it.
    EXPECT_EQ(Query<ISeekingPassThru>(seeking.Get(), IID_ISeekingPassThru), object);
    EXPECT_EQ(Query<IMediaPosition>(seeking.Get(), IID_IMediaPosition), position);
}

TEST_F(SeekingPassThruTest, AnyInterfaceKeepsTheWholeObjectAlive) {
    // The count covers the whole module, so only the difference from this starting value is
    // meaningful.
    const LONG before = GetModuleObjectCount();
    ComPtr<IMediaSeeking> seeking;
    {
        ComPtr<ISeekingPassThru> object = NewSeekingPassThru();
        ASSERT_EQ(object->Init(FALSE, &ownPin), S_OK);
        // On leaving the block the ISeekingPassThru reference is dropped, and the seeking
        // interface alone must keep both objects alive.
        seeking = Query<IMediaSeeking>(object.Get(), IID_IMediaSeeking);
    }
    EXPECT_EQ(GetModuleObjectCount(), before + 2); // seeking object and its pass-through
    LONGLONG current = 0;
    EXPECT_EQ(seeking->GetCurrentPosition(&current), S_OK);
    seeking.Reset();
    EXPECT_EQ(GetModuleObjectCount(), before);
}

TEST_F(SeekingPassThruTest, ADerivedObjectMakesItsOwnPassThru) {
    // The raw pointer is kept to read rendererSeen; it stays valid while init holds the object.
    auto* object = new DoublingSeekingPassThru;
    ComPtr<ISeekingPassThru> init;
    object->NonDelegatingQueryInterface(IID_ISeekingPassThru,
                                        reinterpret_cast<void**>(init.GetAddressOf()));
    ASSERT_EQ(init->Init(TRUE, &ownPin), S_OK);
    EXPECT_EQ(object->rendererSeen, TRUE);

    LONGLONG duration = 0;
    EXPECT_EQ(Query<IMediaSeeking>(init.Get(), IID_IMediaSeeking)->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, 2 * PeerAnswers::kDuration);
}
