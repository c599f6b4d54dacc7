/*
 * Finds the filter's class and common interface by name in the built module's type library,
 * creates the filter from the ids read there, and passes calls by name on to InvokeByName. SetUp
 * must read the class id before CreateFilter can run. Get, Put and Call differ in the dispatch
 * flag they send.
 */
#include "LateBoundFilter.h"

#include "ModuleTypeLibrary.h"
#include "support/RateFilterGraph.h"

using Microsoft::WRL::ComPtr;

void LateBoundFilter::SetUp() {
    // Saved settings would otherwise become the new filter's starting values.
    DeleteSavedSettings();
    m_library = LoadModuleTypeLibrary();
    ASSERT_TRUE(m_library) << "no type library in the built module";
    ComPtr<ITypeInfo> filterClass = FindTypeByName(m_library.Get(), L"QMVDynRateCtrl");
    ComPtr<ITypeInfo> common = FindTypeByName(m_library.Get(), L"IQMMCommon");
    ASSERT_TRUE(filterClass);
    ASSERT_TRUE(common);
    m_classId = TypeGuid(filterClass.Get());
    m_commonId = TypeGuid(common.Get());
    m_filter = CreateFilter();
    ASSERT_TRUE(m_filter);
    // The common interface derives from IDispatch: its pointer is the common dispatch.
    ASSERT_HRESULT_SUCCEEDED(m_filter->QueryInterface(m_commonId, &m_common));
}

void LateBoundFilter::TearDown() {
    m_common.Reset();
    m_filter.Reset();
    DeleteSavedSettings();
}

ComPtr<IDispatch> LateBoundFilter::CreateFilter() {
    ComPtr<IDispatch> filter;
    // An ASSERT macro cannot be used in a function that returns a value; after a failure callers
    // must test the returned pointer.
    EXPECT_HRESULT_SUCCEEDED(CreateFromModule(m_classId, IID_PPV_ARGS(&filter)));
    return filter;
}

DispatchCall LateBoundFilter::Get(IDispatch* dispatch, const wchar_t* name,
                                  std::vector<Variant> args) {
    return InvokeByName(dispatch, name, DISPATCH_PROPERTYGET, args);
}

DispatchCall LateBoundFilter::Put(IDispatch* dispatch, const wchar_t* name, Variant value) {
    return InvokeByName(dispatch, name, DISPATCH_PROPERTYPUT, {value});
}

DispatchCall LateBoundFilter::Call(IDispatch* dispatch, const wchar_t* name,
                                   std::vector<Variant> args) {
    return InvokeByName(dispatch, name, DISPATCH_METHOD, args);
}
