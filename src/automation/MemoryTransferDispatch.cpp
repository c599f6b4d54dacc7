/*
 * Carries the two memory transfers between a dispatch caller's byte arrays and the bare pointers
 * of the vtable methods. Both entry points first take the single argument apart, then lock an
 * array's data and pass its address to the common interface. Loading reads straight from the
 * caller's array, while writing fills a new array and hands it over only after the method has
 * succeeded. Bad arguments come back as plain dispatch errors, whereas a failure of the method
 * itself is reported through EXCEPINFO.
 */
#include "automation/MemoryTransferDispatch.h"

#include <cstring>

#include "platform/ResultMacros.h"

namespace {

// A SAFEARRAY destroyed when the object goes, unless it was handed on.
class CSafeArrayHolder {
public:
    explicit CSafeArrayHolder(SAFEARRAY* array) : m_array(array) {}
    ~CSafeArrayHolder() {
        if (m_array != nullptr) {
            SafeArrayDestroy(m_array);
        }
    }
    CSafeArrayHolder(const CSafeArrayHolder&) = delete;
    CSafeArrayHolder& operator=(const CSafeArrayHolder&) = delete;

    SAFEARRAY* Get() const { return m_array; }
    // Ownership passes to the caller; with the member cleared, the destructor leaves the array
    // alone.
    SAFEARRAY* Detach() {
        SAFEARRAY* array = m_array;
        m_array = nullptr;
        return array;
    }

private:
    SAFEARRAY* m_array;
};

// Access to an array's data for the lifetime of the object.
class CArrayAccess {
public:
    explicit CArrayAccess(SAFEARRAY* array) : m_array(array) {
        m_result = SafeArrayAccessData(m_array, &m_data);
    }
    ~CArrayAccess() {
        // Only a successful access took a lock, so only then is there one to give back.
        if (SUCCEEDED(m_result)) {
            SafeArrayUnaccessData(m_array);
        }
    }
    CArrayAccess(const CArrayAccess&) = delete;
    CArrayAccess& operator=(const CArrayAccess&) = delete;

    HRESULT Result() const { return m_result; }
    unsigned char* Bytes() const { return static_cast<unsigned char*>(m_data); }

private:
    SAFEARRAY* m_array;
    void* m_data = nullptr;
    HRESULT m_result;
};

// The one positional argument of a method call.
HRESULT SingleArgument(DISPPARAMS* params, VARIANT** argument) {
    // No argument and a wrong number of arguments get different codes: none gives
    // DISP_E_PARAMNOTOPTIONAL, two give DISP_E_BADPARAMCOUNT, and so does one passed by name.
    if (params == nullptr || params->cArgs == 0) {
        return DISP_E_PARAMNOTOPTIONAL;
    }
    if (params->cArgs != 1 || params->cNamedArgs != 0 || params->rgvarg == nullptr) {
        return DISP_E_BADPARAMCOUNT;
    }
    *argument = &params->rgvarg[0];
    return S_OK;
}

// The index reported is 0 because the methods take a single argument, which sits at rgvarg[0].
HRESULT TypeMismatch(UINT* argError) {
    if (argError != nullptr) {
        *argError = 0;
    }
    return DISP_E_TYPEMISMATCH;
}

// A failure of the method itself travels as the type library's dispatch reports it.
HRESULT MethodResult(HRESULT hr, EXCEPINFO* exception) {
    // Other success codes are flattened too, so S_FALSE reaches the caller as S_OK.
    if (SUCCEEDED(hr)) {
        return S_OK;
    }
    if (exception != nullptr) {
        // Cleared before scode is set, so the caller finds null strings and no cleanup callback in
        // the structure.
        memset(exception, 0, sizeof(*exception));
        exception->scode = hr;
    }
    return DISP_E_EXCEPTION;
}

// Bounds are inclusive: 0 to 9 gives 10 elements, and 0 to -1 is an empty array and gives 0. An
// array with more than one dimension, or with unreadable bounds, also counts as 0.
ULONG ElementCount(SAFEARRAY* array) {
    LONG lower = 0;
    LONG upper = -1;
    if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)) || upper < lower) {
        return 0;
    }
    return static_cast<ULONG>(upper - lower) + 1;
}

} // namespace

HRESULT InvokeLoadFromMemory(IQMMCommon* common, ULONG size, DISPPARAMS* params,
                             EXCEPINFO* exception, UINT* argError) {
    VARIANT* argument = nullptr;
    RETURN_IF_FAILED(SingleArgument(params, &argument));
    // Script engines may pass a variable as a reference to a variant, so one such level is
    // unwrapped before the array type is checked.
    if (V_VT(argument) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(argument) != nullptr) {
        argument = V_VARIANTREF(argument);
    }
    SAFEARRAY* array = nullptr;
    if (V_VT(argument) == (VT_ARRAY | VT_UI1)) {
        array = V_ARRAY(argument);
    } else if (V_VT(argument) == (VT_BYREF | VT_ARRAY | VT_UI1) &&
               V_ARRAYREF(argument) != nullptr) {
        array = *V_ARRAYREF(argument);
    }
    // The method receives no length, so the array is measured here. With a size of 40, an array of
    // 39 bytes is refused; a longer one is accepted and its tail is not counted.
    if (array == nullptr || ElementCount(array) < size) {
        return TypeMismatch(argError);
    }
    CArrayAccess access(array);
    if (FAILED(access.Result())) {
        return TypeMismatch(argError);
    }
    // The call finishes before `access` is destroyed, so the data stays locked while it is read.
    return MethodResult(common->LoadFromMemory(access.Bytes()), exception);
}

HRESULT InvokeWriteToMemory(IQMMCommon* common, ULONG size, DISPPARAMS* params, VARIANT* result,
                            EXCEPINFO* exception, UINT* argError) {
    VARIANT* argument = nullptr;
    RETURN_IF_FAILED(SingleArgument(params, &argument));
    const bool intoVariant =
        V_VT(argument) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(argument) != nullptr;
    const bool intoArray =
        V_VT(argument) == (VT_BYREF | VT_ARRAY | VT_UI1) && V_ARRAYREF(argument) != nullptr;
    if (!intoVariant && !intoArray) {
        return TypeMismatch(argError);
    }
    // Filled before the caller's argument is touched, so a failed write leaves the old contents in
    // place; the holder then frees this array.
    CSafeArrayHolder array(SafeArrayCreateVector(VT_UI1, 0, size));
    if (array.Get() == nullptr) {
        return E_OUTOFMEMORY;
    }
    LONG written = 0;
    {
        // The inner block ends the lock before the array is handed on. On an early return the lock
        // also goes first, which matters because SafeArrayDestroy refuses a locked array.
        CArrayAccess access(array.Get());
        RETURN_IF_FAILED(access.Result());
        const HRESULT hr = common->WriteToMemory(access.Bytes(), &written);
        if (FAILED(hr)) {
            return MethodResult(hr, exception);
        }
    }
    // The caller's old contents go; the argument receives the new array.
    if (intoVariant) {
        VARIANT* target = V_VARIANTREF(argument);
        // VariantClear frees whatever the variant held. If it fails, the new array still belongs
        // to the holder.
        RETURN_IF_FAILED(VariantClear(target));
        V_VT(target) = VT_ARRAY | VT_UI1;
        V_ARRAY(target) = array.Detach();
    } else {
        SAFEARRAY** target = V_ARRAYREF(argument);
        if (*target != nullptr) {
            SafeArrayDestroy(*target);
        }
        *target = array.Detach();
    }
    if (result != nullptr) {
        // Initialized rather than cleared, so any earlier content of the result is not read or
        // freed.
        VariantInit(result);
        V_VT(result) = VT_I4;
        V_I4(result) = written;
    }
    return S_OK;
}
