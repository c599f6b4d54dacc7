/*
 * Calls COM objects the way a late-bound client does, with arguments in written order. Each call
 * packs its Variants into a DISPPARAMS, goes through IDispatch or straight through ITypeInfo, and
 * comes back as a DispatchCall holding the HRESULT, the result, the argument error index and the
 * exception code. Objects come from the module's own DllGetClassObject, so no registration is
 * looked up. Ownership matters throughout: Variant frees what it holds, while the packed arguments
 * merely borrow from the caller's variants.
 */
#include "ScriptHost.h"

#include <string>

#include "ModuleTypeLibrary.h"

using Microsoft::WRL::ComPtr;

Variant::Variant(const Variant& other) {
    // VariantCopy clears its target before copying, so the raw memory must first become a valid
    // empty VARIANT. Texts are duplicated; a by-reference value still points at the same caller
    // variable.
    VariantInit(&m_value);
    VariantCopy(&m_value, const_cast<VARIANT*>(&other.m_value));
}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        VariantCopy(&m_value, const_cast<VARIANT*>(&other.m_value));
    }
    return *this;
}

Variant Variant::Long(LONG value) {
    Variant v;
    V_VT(&v.m_value) = VT_I4;
    V_I4(&v.m_value) = value;
    return v;
}

Variant Variant::Int64(LONGLONG value) {
    Variant v;
    V_VT(&v.m_value) = VT_I8;
    V_I8(&v.m_value) = value;
    return v;
}

Variant Variant::Double(double value) {
    Variant v;
    V_VT(&v.m_value) = VT_R8;
    V_R8(&v.m_value) = value;
    return v;
}

Variant Variant::Bool(bool value) {
    Variant v;
    V_VT(&v.m_value) = VT_BOOL;
    // Automation's true is -1 with all bits set, so a C++ bool cannot be stored directly.
    V_BOOL(&v.m_value) = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant Variant::Text(const wchar_t* text) {
    Variant v;
    V_VT(&v.m_value) = VT_BSTR;
    V_BSTR(&v.m_value) = SysAllocString(text);
    return v;
}

Variant Variant::Int64Ref(LONGLONG* value) {
    Variant v;
    // VariantClear leaves the target of a VT_BYREF value alone, so the caller's variable must
    // outlive this Variant and its copies.
    V_VT(&v.m_value) = VT_I8 | VT_BYREF;
    V_I8REF(&v.m_value) = value;
    return v;
}

DISPID DispIdOf(IDispatch* dispatch, const wchar_t* name) {
    std::wstring buffer(name);
    LPOLESTR names[] = {&buffer[0]};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
        return DISPID_UNKNOWN;
    }
    return id;
}

namespace {

// Invoke's view of a script's arguments: last one first, with the named value of a put.
// The arguments stay owned by the caller's variants.
class Arguments {
public:
    Arguments(WORD flags, const std::vector<Variant>& args) {
        // DISPPARAMS wants the last argument first: a script's (index, value) is stored as value,
        // index.
        for (auto arg = args.rbegin(); arg != args.rend(); ++arg) {
            m_reversed.push_back(arg->Value());
        }
        // Taken after the last push_back, since a growing vector would move its elements and leave
        // this pointer dangling.
        m_params.rgvarg = m_reversed.empty() ? nullptr : m_reversed.data();
        m_params.cArgs = static_cast<UINT>(m_reversed.size());
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            // A put must name its value DISPID_PROPERTYPUT. Named arguments come first in rgvarg,
            // and the reversal has put the value at index 0.
            m_params.rgdispidNamedArgs = &m_putId;
            m_params.cNamedArgs = 1;
        }
    }
    // m_params points into this object, so a copy would refer to the original's members.
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    DISPPARAMS* Params() { return &m_params; }

private:
    std::vector<VARIANT> m_reversed;
    DISPID m_putId = DISPID_PROPERTYPUT;
    DISPPARAMS m_params{};
};

// Keeps the failure code of the exception information and frees its texts.
void TakeException(EXCEPINFO& exception, DispatchCall* call) {
    // A server fills either scode or wCode. With neither set the result is 0, which equals S_OK.
    call->exceptionCode = exception.scode != 0 ? exception.scode : exception.wCode;
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
}

} // namespace

DispatchCall Invoke(IDispatch* dispatch, DISPID id, WORD flags, const std::vector<Variant>& args,
                    REFIID iid) {
    Arguments arguments(flags, args);
    DispatchCall call;
    // Zeroed because TakeException frees the three texts whether or not the call filled them in.
    EXCEPINFO exception{};
    call.hr = dispatch->Invoke(id, iid, LOCALE_USER_DEFAULT, flags, arguments.Params(),
                               call.result.Out(), &exception, &call.argError);
    TakeException(exception, &call);
    return call;
}

DispatchCall InvokeTypeInfo(ITypeInfo* type, void* instance, DISPID id, WORD flags,
                            const std::vector<Variant>& args) {
    Arguments arguments(flags, args);
    DispatchCall call;
    EXCEPINFO exception{};
    call.hr = type->Invoke(instance, id, flags, arguments.Params(), call.result.Out(), &exception,
                           &call.argError);
    TakeException(exception, &call);
    return call;
}

DispatchCall InvokeByName(IDispatch* dispatch, const wchar_t* name, WORD flags,
                          const std::vector<Variant>& args) {
    return Invoke(dispatch, DispIdOf(dispatch, name), flags, args);
}

ComPtr<ITypeInfo> FindTypeByName(ITypeLib* library, const wchar_t* name) {
    constexpr USHORT kMaxFound = 8;
    std::wstring buffer(name);
    ITypeInfo* found[kMaxFound] = {};
    MEMBERID ids[kMaxFound] = {};
    USHORT count = kMaxFound;
    if (FAILED(library->FindName(&buffer[0], 0, found, ids, &count))) {
        return nullptr;
    }
    ComPtr<ITypeInfo> type;
    for (USHORT i = 0; i < count; ++i) {
        // FindName also reports members of that name; MEMBERID_NIL marks a match on the type
        // itself. The first such match wins.
        if (ids[i] == MEMBERID_NIL && type == nullptr) {
            type = found[i];
        }
        // FindName returned a reference for every entry, and the ComPtr took its own, so all of
        // them are released here.
        found[i]->Release();
    }
    return type;
}

GUID TypeGuid(ITypeInfo* type) {
    TYPEATTR* attributes = nullptr;
    if (type == nullptr || FAILED(type->GetTypeAttr(&attributes))) {
        return GUID_NULL;
    }
    const GUID guid = attributes->guid;
    type->ReleaseTypeAttr(attributes);
    return guid;
}

HRESULT CreateFromModule(REFCLSID clsid, REFIID riid, void** object) {
    using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    // Loaded on the first call only. A failed load is remembered too, and later calls then return
    // the same error.
    static const HMODULE module = LoadLibraryW(BuiltModulePath().c_str());
    if (module == nullptr) {
        return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    }
    const auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (getClassObject == nullptr) {
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    }
    ComPtr<IClassFactory> factory;
    const HRESULT hr = getClassObject(clsid, IID_PPV_ARGS(&factory));
    if (FAILED(hr)) {
        return hr;
    }
    return factory->CreateInstance(nullptr, riid, object);
}
