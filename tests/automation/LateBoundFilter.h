#pragma once
#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include "ScriptHost.h"

// A filter made from the built module as a script host makes it: the class and the common
// interface are found by name in the module's type library; the test holds the filter's
// IDispatch and the common interface's dispatch, and calls both by name only.
class LateBoundFilter : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A further filter object of the same class, as its IDispatch.
    Microsoft::WRL::ComPtr<IDispatch> CreateFilter();

    // Property get and put, and method calls, by name.
    DispatchCall Get(IDispatch* dispatch, const wchar_t* name, std::vector<Variant> args = {});
    DispatchCall Put(IDispatch* dispatch, const wchar_t* name, Variant value);
    DispatchCall Call(IDispatch* dispatch, const wchar_t* name, std::vector<Variant> args = {});

    Microsoft::WRL::ComPtr<ITypeLib> m_library;
    CLSID m_classId = GUID_NULL;
    IID m_commonId = GUID_NULL;
    Microsoft::WRL::ComPtr<IDispatch> m_filter;
    Microsoft::WRL::ComPtr<IDispatch> m_common;
};
