#pragma once
#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

#include <string>

// The rate-control filter's module, QMVDynRateCtrl.dll, loaded from the program's own folder
// the way an application that ships it does: LoadLibrary and the class factory of
// DllGetClassObject, without registration.
class CFilterModule {
public:
    CFilterModule() = default;
    // Unloads only when the module says it may (DllCanUnloadNow).
    ~CFilterModule();
    CFilterModule(const CFilterModule&) = delete;
    CFilterModule& operator=(const CFilterModule&) = delete;

    // Loads the module; a failure leaves the reason in `error`.
    HRESULT Load(std::string* error);
    // A new filter object from the module's class factory.
    HRESULT CreateFilter(Microsoft::WRL::ComPtr<IBaseFilter>* filter, std::string* error);

    static const wchar_t kFileName[];

private:
    HMODULE m_module = nullptr;
};
