// The IDispatch operations of the filter's two dispatches, on a filter from the built module.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "LateBoundFilter.h"
#include "common/Guids.h"

using Microsoft::WRL::ComPtr;

namespace {

using DispatchSupportTest = LateBoundFilter;

ULONG ReferenceCount(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

TEST_F(DispatchSupportTest, OneTypeInfoOnEachDispatch) {
    for (IDispatch* dispatch : {m_filter.Get(), m_common.Get()}) {
        UINT count = 7;
        EXPECT_EQ(S_OK, dispatch->GetTypeInfoCount(&count));
        EXPECT_EQ(1u, count);
        EXPECT_EQ(E_POINTER, dispatch->GetTypeInfoCount(nullptr));

        ITypeInfo* type = reinterpret_cast<ITypeInfo*>(dispatch);
        EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, dispatch->GetTypeInfo(1, LOCALE_USER_DEFAULT, &type));
        EXPECT_EQ(nullptr, type);
        EXPECT_EQ(E_POINTER, dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, nullptr));
    }
}

// The filter's IDispatch describes the dual interface's dispatch side; the common
// dispatch describes IQMMCommon, whose members include those of its base.
TEST_F(DispatchSupportTest, TypeInfoOfEachDispatch) {
    const struct {
        IDispatch* dispatch;
        TYPEKIND kind;
        IID iid;
    } cases[] = {{m_filter.Get(), TKIND_DISPATCH, IID_IQMVDynRateCtrl},
                 {m_common.Get(), TKIND_INTERFACE, IID_IQMMCommon}};
    for (const auto& c : cases) {
        ComPtr<ITypeInfo> type;
        ASSERT_EQ(S_OK, c.dispatch->GetTypeInfo(0, 0x0407, &type));
        ASSERT_TRUE(type);
        TYPEATTR* attributes = nullptr;
        ASSERT_HRESULT_SUCCEEDED(type->GetTypeAttr(&attributes));
        EXPECT_EQ(c.kind, attributes->typekind);
        EXPECT_EQ(c.iid, attributes->guid);
        type->ReleaseTypeAttr(attributes);
    }
}

// Each dispatch numbers its members on its own; the filter's main dispatch also answers the
// common members for scripts, at their own ids moved clear of its own.
constexpr DISPID kCommonIdBase = 0x10000;

TEST_F(DispatchSupportTest, NamesToDispatchIds) {
    const struct {
        IDispatch* dispatch;
        const wchar_t* name;
        DISPID id;
    } cases[] = {
        {m_filter.Get(), L"Rate", 2},
        {m_filter.Get(), L"rate", 2},
        {m_filter.Get(), L"Enable", 1},
        {m_filter.Get(), L"GetAdjustedDuration", 4},
        {m_filter.Get(), L"FilterName", kCommonIdBase + 1},
        {m_filter.Get(), L"InputPinStreamSubType", kCommonIdBase + 31},
        {m_filter.Get(), L"NoSuchMember", DISPID_UNKNOWN},
        {m_common.Get(), L"FilterName", 1},
        {m_common.Get(), L"OutSamplesPerSec", 28},
        {m_common.Get(), L"InputPinStreamSubType", 31},
        {m_common.Get(), L"Rate", DISPID_UNKNOWN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.id, DispIdOf(c.dispatch, c.name)) << c.name;
    }
}

TEST_F(DispatchSupportTest, MemberAndParameterNames) {
    std::wstring member = L"InputPinName";
    std::wstring param = L"nPinIndex";
    LPOLESTR names[] = {&member[0], &param[0]};
    DISPID ids[2] = {};
    ASSERT_EQ(S_OK, m_common->GetIDsOfNames(IID_NULL, names, 2, LOCALE_USER_DEFAULT, ids));
    EXPECT_EQ(11, ids[0]);
    EXPECT_EQ(0, ids[1]);
    // Through the filter's main dispatch only the member's id moves, not its parameters'.
    ASSERT_EQ(S_OK, m_filter->GetIDsOfNames(IID_NULL, names, 2, LOCALE_USER_DEFAULT, ids));
    EXPECT_EQ(kCommonIdBase + 11, ids[0]);
    EXPECT_EQ(0, ids[1]);

    std::wstring unknown = L"Speed";
    LPOLESTR unknownNames[] = {&unknown[0]};
    DISPID id = 0;
    EXPECT_EQ(DISP_E_UNKNOWNNAME,
              m_filter->GetIDsOfNames(IID_NULL, unknownNames, 1, LOCALE_USER_DEFAULT, &id));
    EXPECT_EQ(DISPID_UNKNOWN, id);
}

// Several threads make a new filter's first dispatch calls at once; the dispatch ends up
// holding one reference to the library's description, released with the filter.
TEST_F(DispatchSupportTest, ConcurrentFirstCallsKeepOneTypeInfo) {
    constexpr size_t kThreads = 8;
    for (const IID& iid : {IID_IQMVDynRateCtrl, IID_IQMMCommon}) {
        // The platform hands one description object to every loader of the library while
        // it stays loaded; the test's reference keeps it loaded.
        ComPtr<ITypeInfo> probe;
        ASSERT_HRESULT_SUCCEEDED(m_library->GetTypeInfoOfGuid(iid, &probe));
        const ULONG before = ReferenceCount(probe.Get());
        {
            ComPtr<IDispatch> filter = CreateFilter();
            ASSERT_TRUE(filter);
            ComPtr<IDispatch> dispatch;
            ASSERT_HRESULT_SUCCEEDED(filter->QueryInterface(iid, &dispatch));

            std::atomic<int> waiting{kThreads};
            std::atomic<bool> go{false};
            std::vector<DISPID> ids(kThreads, 0);
            std::vector<ITypeInfo*> seen(kThreads, nullptr);
            std::vector<std::thread> threads;
            for (size_t i = 0; i < kThreads; ++i) {
                threads.emplace_back([&, i] {
                    --waiting;
                    while (!go) {
                        std::this_thread::yield();
                    }
                    std::wstring name = iid == IID_IQMMCommon ? L"FilterName" : L"Rate";
                    LPOLESTR names[] = {&name[0]};
                    dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &ids[i]);
                    ITypeInfo* type = nullptr;
                    if (SUCCEEDED(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &type))) {
                        seen[i] = type;
                        type->Release();
                    }
                });
            }
            while (waiting > 0) {
                std::this_thread::yield();
            }
            go = true;
            for (std::thread& thread : threads) {
                thread.join();
            }
            for (size_t i = 0; i < kThreads; ++i) {
                EXPECT_EQ(iid == IID_IQMMCommon ? 1 : 2, ids[i]);
                EXPECT_EQ(probe.Get(), seen[i]);
            }
            EXPECT_EQ(before + 1, ReferenceCount(probe.Get()));
        }
        EXPECT_EQ(before, ReferenceCount(probe.Get()));
    }
}

} // namespace
