#pragma once
#include <windows.h>

#include "automation/FilterDispatchImpl.h"
#include "common/Guids.h"
#include "persist/PersistenceImpl.h"
#include "persist/PersistenceTypes.h"
#include "platform/Bstr.h"

// The common automation part of the maker's filters: IQMMCommon with its dispatch,
// and the settings transfers between the filter's serialization and XML or INI
// files, the registry and memory. The filter supplies the pin and format answers.
class CQDAVCmnImp : public CFilterDispatchImpl<IQMMCommon, &IID_IQMMCommon>,
                    public IQKSerializable {
public:
    // settingsKeyPath: key below HKEY_CURRENT_USER for LoadSettings and
    // CommitSettings, or null. E_OUTOFMEMORY through phr when it cannot be kept.
    CQDAVCmnImp(const char* settingsKeyPath, HRESULT* phr);
    virtual ~CQDAVCmnImp();
    CQDAVCmnImp(const CQDAVCmnImp&) = delete;
    CQDAVCmnImp& operator=(const CQDAVCmnImp&) = delete;

    // The memory transfers are served here, the other members by the type library.
    STDMETHODIMP Invoke(DISPID dispId, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

    STDMETHODIMP get_FilterName(BSTR* name) override;
    STDMETHODIMP ExportSettings(BSTR fileName) override;
    STDMETHODIMP ImportSettings(BSTR fileName) override;
    STDMETHODIMP LoadSettings() override;
    STDMETHODIMP CommitSettings() override;
    STDMETHODIMP LoadFromMemory(unsigned char* memory) override;
    STDMETHODIMP WriteToMemory(unsigned char* memory, LONG* size) override;
    STDMETHODIMP get_FilterState(LONG* state) override;

    // Size and audio properties: not answered by default.
    STDMETHODIMP get_InWidth(LONG index, LONG* value) override;
    STDMETHODIMP get_InHeight(LONG index, LONG* value) override;
    STDMETHODIMP get_OutWidth(LONG index, LONG* value) override;
    STDMETHODIMP get_OutHeight(LONG index, LONG* value) override;
    STDMETHODIMP get_InBits(LONG index, LONG* value) override;
    STDMETHODIMP get_OutBits(LONG index, LONG* value) override;
    STDMETHODIMP get_InChannels(LONG index, LONG* value) override;
    STDMETHODIMP get_OutChannels(LONG index, LONG* value) override;
    STDMETHODIMP get_InBitsPerSample(LONG index, LONG* value) override;
    STDMETHODIMP get_OutBitsPerSample(LONG index, LONG* value) override;
    STDMETHODIMP get_InSamplesPerSec(LONG index, LONG* value) override;
    STDMETHODIMP get_OutSamplesPerSec(LONG index, LONG* value) override;
    STDMETHODIMP get_InputAspectRatioX(LONG index, LONG* value) override;
    STDMETHODIMP get_InputAspectRatioY(LONG index, LONG* value) override;
    STDMETHODIMP get_InputPinStreamSubType(LONG index, BSTR* value) override;

    // The owner's serialization; this part has none of its own.
    HRESULT Serialize(CQKArchive* archive) override;

    // Reserved for later interface levels.
    virtual HRESULT Reserved1() { return E_NOTIMPL; }
    virtual HRESULT Reserved2() { return E_NOTIMPL; }
    virtual HRESULT Reserved3() { return E_NOTIMPL; }
    virtual HRESULT Reserved4() { return E_NOTIMPL; }
    virtual HRESULT Reserved5() { return E_NOTIMPL; }
    virtual HRESULT Reserved6() { return E_NOTIMPL; }

    // A copy of the settings key path; E_NOTIMPL when there is none.
    virtual HRESULT GetSettingsKeyPath(BSTR* path);

protected:
    CQKPersistenceImpl m_persistence;

private:
    CBstr m_settingsKeyPath;
};
