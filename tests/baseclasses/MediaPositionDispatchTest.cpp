/*
 * Drives the pass-through's IMediaPosition by name through IDispatch, as a script would, and
 * checks what arrives at the connected pin. A call goes from a name to its DISPID, through Invoke
 * and the type library into the pass-through, and on to the peer of its pin. The peer records the
 * operations it receives and answers with fixed values or with a result the test sets, so the
 * tests compare both the call and what comes back.
 */
#include "baseclasses/TestPins.h"

#include <oleauto.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include "baseclasses/PosPassThru.h"

using Microsoft::WRL::ComPtr;

// IMediaPosition's IDispatch runs through the platform's type library and reaches the
// pass-through's operations, which reach the peer.
class MediaPositionDispatchTest : public testing::Test {
protected:
    void SetUp() override {
        ownPin.ConnectTo(&peer);
        HRESULT hr = S_OK;
        // The object starts without a reference. The query below adds the first one, so dispatch
        // becomes its sole owner and deletes it on release.
        auto* passThru = new CPosPassThru("pass-through", nullptr, &hr, &ownPin);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(passThru->NonDelegatingQueryInterface(
                      IID_IDispatch, reinterpret_cast<void**>(dispatch.GetAddressOf())),
                  S_OK);
    }

    DISPID IdOf(const wchar_t* name) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = DISPID_UNKNOWN;
        // A failed lookup is reported without ending the test; the id then stays DISPID_UNKNOWN,
        // which names no member for Invoke to call.
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK)
            << "name " << static_cast<const void*>(name);
        return id;
    }

    SeekingPeerPin peer;
    StubPin ownPin;
    // Declared after the pins so that it is destroyed first: the pass-through holds a pointer to
    // ownPin and must go while both pins still exist.
    ComPtr<IDispatch> dispatch;
};

TEST_F(MediaPositionDispatchTest, TypeInfoDescribesIMediaPosition) {
    UINT count = 0;
    ASSERT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->guid, IID_IMediaPosition);
    // The attributes are the type info's memory and have to be handed back to it, not freed.
    info->ReleaseTypeAttr(attributes);

    ComPtr<ITypeInfo> none;
    // One type info means index 0 is the only valid one.
    EXPECT_EQ(dispatch->GetTypeInfo(1, LOCALE_USER_DEFAULT, &none), DISP_E_BADINDEX);
}

TEST_F(MediaPositionDispatchTest, PropertyGetReturnsThePeersValue) {
    DISPPARAMS noArguments{};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(dispatch->Invoke(IdOf(L"Duration"), IID_NULL, LOCALE_USER_DEFAULT,
                               DISPATCH_PROPERTYGET, &noArguments, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_R8);
    EXPECT_EQ(result.dblVal, PeerAnswers::kDurationSeconds);
    // Comparing the whole list also proves that the name lookup and Invoke caused no further call
    // on the peer.
    EXPECT_EQ(peer.calls, std::vector<std::string>{"get_Duration"});
}

TEST_F(MediaPositionDispatchTest, PropertyPutHandsTheValueToThePeer) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_R8;
    value.dblVal = 3.25;
    // Automation requires the new value of a property put to be passed as a named argument with
    // this id. Hence the counts 1 and 1: one argument, and that one is named.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS arguments{&value, &named, 1, 1};
    ASSERT_EQ(dispatch->Invoke(IdOf(L"CurrentPosition"), IID_NULL, LOCALE_USER_DEFAULT,
                               DISPATCH_PROPERTYPUT, &arguments, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(peer.calls, std::vector<std::string>{"put_CurrentPosition"});
    // 3.25 has an exact binary form, so the double can be compared for equality after the trip.
    EXPECT_EQ(peer.time, 3.25);
}

TEST_F(MediaPositionDispatchTest, AFailureOfThePeerReachesTheScriptCaller) {
    peer.result = E_UNEXPECTED;
    DISPPARAMS noArguments{};
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    const HRESULT hr =
        dispatch->Invoke(IdOf(L"Rate"), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                         &noArguments, &result, &exception, nullptr);
    // The type library's Invoke reports a failing operation as an exception carrying it.
    EXPECT_TRUE(hr == E_UNEXPECTED || (hr == DISP_E_EXCEPTION && exception.scode == E_UNEXPECTED))
        << std::hex << hr;
    // The caller owns these strings. When no exception was filled in they are still null from the
    // initialisation, which SysFreeString accepts.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
}

TEST_F(MediaPositionDispatchTest, UnknownNamesAndForeignInterfacesAreRefused) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"NoSuchProperty")};
    DISPID id = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id),
              DISP_E_UNKNOWNNAME);
    DISPPARAMS noArguments{};
    // Invoke's interface argument is reserved and must be IID_NULL, so even the interface that the
    // object does implement is refused here.
    EXPECT_EQ(dispatch->Invoke(1, IID_IMediaPosition, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                               &noArguments, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
}
