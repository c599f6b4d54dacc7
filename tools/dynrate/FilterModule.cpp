/*
 * Loads one of the project's DLLs by full path and gets filter objects from it without the
 * registry. Load must succeed before CreateFilter, which asks the module's own DllGetClassObject
 * for a class factory and the factory for the filter. Filters run code inside the module, so
 * release them before the CFilterModule goes away.
 */
#include "dynrate/FilterModule.h"

#include "common/Guids.h"
#include "dynrate/MessageText.h"

using Microsoft::WRL::ComPtr;

namespace {

using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFunction = HRESULT(STDAPICALLTYPE*)();

// The folder of the running program, with a trailing backslash.
std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A return equal to the buffer size means the path was cut off, so it counts as a failure too.
    if (length == 0 || length == MAX_PATH) {
        return std::wstring();
    }
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// Null when the module lacks the export, so callers test the result before calling it.
template <typename Function> Function ModuleFunction(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

const FilterModuleName kRateFilterModule = {L"QMVDynRateCtrl.dll", &CLSID_QMVDynRateCtrl};
const FilterModuleName kAudioTempoModule = {L"QMAAudioTempo.dll", &CLSID_QMAAudioTempo};

CFilterModule::~CFilterModule() {
    if (m_module == nullptr) {
        return;
    }
    // A module without the export, or one that still has live objects, stays loaded until the
    // process ends.
    const auto canUnloadNow = ModuleFunction<CanUnloadNowFunction>(m_module, "DllCanUnloadNow");
    if (canUnloadNow != nullptr && canUnloadNow() == S_OK) {
        FreeLibrary(m_module);
    }
}

HRESULT CFilterModule::Load(std::string* error) {
    const std::wstring path = ProgramFolder() + m_name.fileName;
    m_module = LoadLibraryW(path.c_str());
    if (m_module == nullptr) {
        // Read first, since building the message below makes calls that could overwrite the last
        // error.
        const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        *error = "cannot load " + NarrowText(m_name.fileName) + " from the program's folder (" +
                 ResultText(hr) + "): it belongs beside dynrate.exe";
        return hr;
    }
    return S_OK;
}

HRESULT CFilterModule::CreateFilter(ComPtr<IBaseFilter>* filter, std::string* error) {
    const auto getClassObject =
        ModuleFunction<GetClassObjectFunction>(m_module, "DllGetClassObject");
    if (getClassObject == nullptr) {
        *error = NarrowText(m_name.fileName) + " exports no DllGetClassObject";
        return E_NOINTERFACE;
    }
    ComPtr<IClassFactory> factory;
    HRESULT hr = getClassObject(*m_name.filterClass, IID_PPV_ARGS(&factory));
    if (FAILED(hr)) {
        *error = "the module has no class factory for the filter (" + ResultText(hr) + ")";
        return hr;
    }
    // ReleaseAndGetAddressOf drops whatever filter the caller's pointer held before the new one is
    // stored.
    hr = factory->CreateInstance(nullptr, IID_PPV_ARGS(filter->ReleaseAndGetAddressOf()));
    if (FAILED(hr)) {
        *error = "the class factory cannot create the filter (" + ResultText(hr) + ")";
    }
    return hr;
}
