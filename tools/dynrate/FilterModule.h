#pragma once
#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

#include <string>

// Which of the project's DLLs to load, and the filter class it serves.
struct FilterModuleName {
    const wchar_t* fileName;
    const CLSID* filterClass;
};

// QMVDynRateCtrl.dll with the rate-control filter.
extern const FilterModuleName kRateFilterModule;
// QMAAudioTempo.dll with the audio tempo filter.
extern const FilterModuleName kAudioTempoModule;

// One of the project's filter modules, loaded from the program's own folder the way an
// application that ships it does: LoadLibrary and the class factory of DllGetClassObject,
// without registration. By default the rate-control filter's.
class CFilterModule {
public:
    explicit CFilterModule(const FilterModuleName& name = kRateFilterModule) : m_name(name) {}
    // Unloads only when the module says it may (DllCanUnloadNow).
    ~CFilterModule();
    CFilterModule(const CFilterModule&) = delete;
    CFilterModule& operator=(const CFilterModule&) = delete;

    // Loads the module; a failure leaves the reason in `error`.
    HRESULT Load(std::string* error);
    bool IsLoaded() const { return m_module != nullptr; }
    // A new filter object from the module's class factory.
    HRESULT CreateFilter(Microsoft::WRL::ComPtr<IBaseFilter>* filter, std::string* error);

private:
    FilterModuleName m_name;
    HMODULE m_module = nullptr;
};
