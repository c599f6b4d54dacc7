#pragma once
#include <windows.h>
#include <oleauto.h>

#include "common/Guids.h"

// The memory transfers of the common interface as dispatch sees them. Their vtable methods
// take a bare byte pointer, which the type library's dispatch would build from any scalar a
// script passes; here they take byte arrays only.

// Dispatch ids of the two methods in the type library.
constexpr DISPID kDispIdLoadFromMemory = 6;
constexpr DISPID kDispIdWriteToMemory = 7;

// LoadFromMemory with one argument: a SAFEARRAY of VT_UI1 of at least size bytes, by value
// or by reference. DISP_E_TYPEMISMATCH for anything else.
HRESULT InvokeLoadFromMemory(IQMMCommon* common, ULONG size, DISPPARAMS* params,
                             EXCEPINFO* exception, UINT* argError);

// WriteToMemory with one by-reference argument (a variant or an array of VT_UI1) that
// receives a new array of size bytes; the result is the size written.
HRESULT InvokeWriteToMemory(IQMMCommon* common, ULONG size, DISPPARAMS* params, VARIANT* result,
                            EXCEPINFO* exception, UINT* argError);
