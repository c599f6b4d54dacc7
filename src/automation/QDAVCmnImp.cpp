/*
 * Moves a filter's settings between the object and XML or INI files, the registry or memory, and
 * gives default answers for the rest of the common interface. Each transfer hands `this` to the
 * persistence member as the object to serialize, so the values come from the derived class's
 * Serialize. File transfers also need the derived class's filter name, and registry transfers need
 * the key path kept by the constructor. Dispatch calls for the two memory transfers are taken out
 * before the type library sees them.
 */
#include "automation/QDAVCmnImp.h"

#include <string>

#include "automation/MemoryTransferDispatch.h"
#include "persist/XmlFilePersistence.h"
#include "platform/ComBoundary.h"
#include "platform/ResultMacros.h"
#include "platform/TextConversion.h"

// Without a key path the member stays empty, which later makes LoadSettings and CommitSettings
// answer E_NOTIMPL. That is not a construction error, so phr is left alone.
CQDAVCmnImp::CQDAVCmnImp(const char* settingsKeyPath, HRESULT* phr) {
    if (settingsKeyPath == nullptr) {
        return;
    }
    const HRESULT hr = CallAtComBoundary([&] {
        const std::wstring path = AnsiToWideOrThrow(settingsKeyPath);
        *m_settingsKeyPath.Receive() =
            SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
        return m_settingsKeyPath.Get() != nullptr ? S_OK : E_OUTOFMEMORY;
    });
    // phr is written only on failure, so an error stored there by an earlier construction step is
    // not overwritten by success.
    if (FAILED(hr) && phr != nullptr) {
        *phr = hr;
    }
}

CQDAVCmnImp::~CQDAVCmnImp() = default;

STDMETHODIMP CQDAVCmnImp::Invoke(DISPID dispId, REFIID riid, LCID locale, WORD flags,
                                 DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                 UINT* argError) {
    // IDispatch requires IID_NULL here. A call with another riid goes to the base class even for
    // these two ids.
    if (riid == IID_NULL && (dispId == kDispIdLoadFromMemory || dispId == kDispIdWriteToMemory)) {
        // Only the method bit is tested, so a caller that combines method and property-get (1 | 2
        // = 3) is served, while a pure property-get (2) is refused.
        if ((flags & DISPATCH_METHOD) == 0) {
            return DISP_E_MEMBERNOTFOUND;
        }
        // Both transfers work with the size the current settings take up: loading uses it as the
        // least length of the array passed in, writing as the length of the new array.
        const ULONG size = static_cast<ULONG>(m_persistence.GetSize(this));
        if (dispId == kDispIdLoadFromMemory) {
            return InvokeLoadFromMemory(this, size, params, exception, argError);
        }
        return InvokeWriteToMemory(this, size, params, result, exception, argError);
    }
    return CFilterDispatchImpl<IQMMCommon, &IID_IQMMCommon>::Invoke(
        dispId, riid, locale, flags, params, result, exception, argError);
}

STDMETHODIMP CQDAVCmnImp::get_FilterName(BSTR* /*name*/) {
    return E_NOTIMPL;
}

STDMETHODIMP CQDAVCmnImp::get_FilterState(LONG* /*state*/) {
    return E_NOTIMPL;
}

// Export always writes XML, whatever the file's extension.
STDMETHODIMP CQDAVCmnImp::ExportSettings(BSTR fileName) {
    CBstr filterName;
    // The name comes from a virtual call. This class's own version answers E_NOTIMPL, so an export
    // fails before any file is written unless the derived class overrides it.
    RETURN_IF_FAILED(get_FilterName(filterName.Receive()));
    return CallAtComBoundary([&] {
        return m_persistence.SaveXml(WideToAnsiOrThrow(fileName).c_str(),
                                     WideToAnsiOrThrow(filterName.Get()).c_str(), this);
    });
}

// An XML file goes through the XML reader; anything else, a missing file
// included, through the INI reader with the filter's name as the section.
STDMETHODIMP CQDAVCmnImp::ImportSettings(BSTR fileName) {
    return CallAtComBoundary([&] {
        const std::string narrowFile = WideToAnsiOrThrow(fileName);
        const bool isXml = CQKXMLFilePersistence::IsXmlFile(narrowFile.c_str());
        CBstr filterName;
        // This returns from the lambda only; the outer return then passes the result to the
        // caller.
        RETURN_IF_FAILED(get_FilterName(filterName.Receive()));
        const std::string section = WideToAnsiOrThrow(filterName.Get());
        if (isXml) {
            return m_persistence.LoadXml(narrowFile.c_str(), section.c_str(), this);
        }
        return m_persistence.LoadIni(narrowFile.c_str(), section.c_str(), this);
    });
}

STDMETHODIMP CQDAVCmnImp::LoadSettings() {
    CBstr keyPath;
    // The path is asked for through a virtual method, so a derived class can supply another key. A
    // failure ends the call before the registry is touched.
    RETURN_IF_FAILED(GetSettingsKeyPath(keyPath.Receive()));
    return CallAtComBoundary([&] {
        return m_persistence.LoadRegReadable(HKEY_CURRENT_USER,
                                             WideToAnsiOrThrow(keyPath.Get()).c_str(), this);
    });
}

STDMETHODIMP CQDAVCmnImp::CommitSettings() {
    CBstr keyPath;
    RETURN_IF_FAILED(GetSettingsKeyPath(keyPath.Receive()));
    // Writes under the same key that LoadSettings reads, so the two must keep using the same path
    // source.
    return CallAtComBoundary([&] {
        return m_persistence.SaveRegReadable(HKEY_CURRENT_USER,
                                             WideToAnsiOrThrow(keyPath.Get()).c_str(), this);
    });
}

// The buffer carries no length: it is taken to hold what the current settings
// occupy when written, the size WriteToMemory reports.
STDMETHODIMP CQDAVCmnImp::LoadFromMemory(unsigned char* memory) {
    return m_persistence.LoadMemory(memory, this);
}

// Supports the usual two calls: first with null memory to learn the size, then with a buffer of at
// least that size. With both pointers given, the size is stored before the data is written, so it
// is set even when the write fails. With both null there is nothing to do, and the call is
// refused.
STDMETHODIMP CQDAVCmnImp::WriteToMemory(unsigned char* memory, LONG* size) {
    if (size != nullptr) {
        *size = static_cast<LONG>(m_persistence.GetSize(this) & 0xFFFFFFFFu);
    }
    if (memory == nullptr) {
        return size != nullptr ? S_OK : E_INVALIDARG;
    }
    return m_persistence.SaveMemory(memory, this);
}

// This getter and those after it, down to the input sub type, ignore the index and leave the
// result untouched. A filter overrides the ones it can answer.
STDMETHODIMP CQDAVCmnImp::get_InWidth(LONG, LONG*) {
    return E_NOTIMPL;
}
STDMETHODIMP CQDAVCmnImp::get_InHeight(LONG, LONG*) {
    return E_NOTIMPL;
}
STDMETHODIMP CQDAVCmnImp::get_OutWidth(LONG, LONG*) {
    return E_NOTIMPL;
}
STDMETHODIMP CQDAVCmnImp::get_OutHeight(LONG, LONG*) {
    return E_NOTIMPL;
}
STDMETHODIMP CQDAVCmnImp::get_InBits(LONG, LONG*) {
    return E_NOTIMPL;
}
STDMETHODIMP CQDAVCmnImp::get_OutBits(LONG, LONG*) {
    return E_NOTIMPL;
}
STDMETHODIMP CQDAVCmnImp::get_InChannels(LONG, LONG*) {
    return E_NOTIMPL;
}
STDMETHODIMP CQDAVCmnImp::get_OutChannels(LONG, LONG*) {
    return E_NOTIMPL;
}
STDMETHODIMP CQDAVCmnImp::get_InBitsPerSample(LONG, LONG*) {
    return E_NOTIMPL;
}
STDMETHODIMP CQDAVCmnImp::get_OutBitsPerSample(LONG, LONG*) {
    return E_NOTIMPL;
}
STDMETHODIMP CQDAVCmnImp::get_InSamplesPerSec(LONG, LONG*) {
    return E_NOTIMPL;
}
STDMETHODIMP CQDAVCmnImp::get_OutSamplesPerSec(LONG, LONG*) {
    return E_NOTIMPL;
}
STDMETHODIMP CQDAVCmnImp::get_InputAspectRatioX(LONG, LONG*) {
    return E_NOTIMPL;
}
STDMETHODIMP CQDAVCmnImp::get_InputAspectRatioY(LONG, LONG*) {
    return E_NOTIMPL;
}
STDMETHODIMP CQDAVCmnImp::get_InputPinStreamSubType(LONG, BSTR*) {
    return E_NOTIMPL;
}

// A derived class has to override this for the transfers above to carry any settings.
HRESULT CQDAVCmnImp::Serialize(CQKArchive* /*archive*/) {
    return E_NOTIMPL;
}

HRESULT CQDAVCmnImp::GetSettingsKeyPath(BSTR* path) {
    const BSTR keyPath = m_settingsKeyPath.Get();
    // The missing key is tested before the result pointer, so without a key the answer is
    // E_NOTIMPL even for a null path.
    if (keyPath == nullptr) {
        return E_NOTIMPL;
    }
    RETURN_HR_IF_NULL(E_POINTER, path);
    *path = SysAllocStringLen(keyPath, SysStringLen(keyPath));
    // The copy belongs to the caller, who frees it with SysFreeString; the callers above receive
    // it in a CBstr.
    return *path != nullptr ? S_OK : E_OUTOFMEMORY;
}
