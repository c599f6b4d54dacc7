#pragma once
#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <vector>

// What a script host does with the module: it finds types by name in the module's type
// library, creates the class through the module's class object and calls its members
// through IDispatch alone.

// A VARIANT that clears itself.
class Variant {
public:
    Variant() { VariantInit(&m_value); }
    ~Variant() { VariantClear(&m_value); }
    Variant(const Variant& other);
    Variant& operator=(const Variant& other);

    static Variant Long(LONG value);
    static Variant Int64(LONGLONG value);
    static Variant Double(double value);
    static Variant Bool(bool value);
    static Variant Text(const wchar_t* text);
    // A reference to the caller's 64-bit value, as an in/out argument is passed.
    static Variant Int64Ref(LONGLONG* value);

    VARTYPE Type() const { return V_VT(&m_value); }
    const VARIANT& Value() const { return m_value; }
    VARIANT* Out() { return &m_value; }

private:
    VARIANT m_value;
};

// The outcome of one IDispatch::Invoke.
struct DispatchCall {
    static constexpr UINT kNoArgError = 0xFFFFFFFFu;

    HRESULT hr = E_UNEXPECTED;
    Variant result;
    UINT argError = kNoArgError;
    // The failure code that Invoke reported through its exception information.
    SCODE exceptionCode = S_OK;
};

// The dispatch id of a member name; DISPID_UNKNOWN when the lookup fails.
DISPID DispIdOf(IDispatch* dispatch, const wchar_t* name);

// Invokes a member with its arguments in the order a script writes them; a property put
// passes its last argument as the value. iid is the reserved interface id of Invoke.
DispatchCall Invoke(IDispatch* dispatch, DISPID id, WORD flags, const std::vector<Variant>& args,
                    REFIID iid = IID_NULL);
// The same call made on the type information directly, with the interface pointer as the
// instance.
DispatchCall InvokeTypeInfo(ITypeInfo* type, void* instance, DISPID id, WORD flags,
                            const std::vector<Variant>& args);
DispatchCall InvokeByName(IDispatch* dispatch, const wchar_t* name, WORD flags,
                          const std::vector<Variant>& args = {});

// The type description of the given name in the library (a class, an interface or an
// enumeration, not a member); null when there is none.
Microsoft::WRL::ComPtr<ITypeInfo> FindTypeByName(ITypeLib* library, const wchar_t* name);

// The GUID a type description carries.
GUID TypeGuid(ITypeInfo* type);

// An object of the class made by the built module's class object, asked for riid. The
// module stays loaded for the rest of the program, as a host keeps its in-process servers.
HRESULT CreateFromModule(REFCLSID clsid, REFIID riid, void** object);
