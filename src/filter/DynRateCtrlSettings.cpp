// The rate-control interface and the filter's settings.
#include "filter/DynRateCtrl.h"

#include "automation/RateSettings.h"
#include "common/RateRange.h"
#include "diag/Trace.h"
#include "platform/ResultMacros.h"

STDMETHODIMP CDynRateCtrl::get_Enable(VARIANT_BOOL* enable) {
    RETURN_HR_IF_NULL(E_POINTER, enable);
    *enable = m_engine.GetEnable();
    return S_OK;
}

STDMETHODIMP CDynRateCtrl::put_Enable(VARIANT_BOOL enable) {
    m_engine.ChangeEnable(StoredEnableFlag(enable));
    return S_OK;
}

STDMETHODIMP CDynRateCtrl::get_Rate(double* rate) {
    RETURN_HR_IF_NULL(E_POINTER, rate);
    *rate = m_engine.GetRate();
    return S_OK;
}

// Refuses rates outside 0.01 to 10 with S_FALSE, which scripts do not see as an error.
STDMETHODIMP CDynRateCtrl::put_Rate(double rate) {
    if (!IsRateInRange(rate)) {
        return S_FALSE;
    }
    if (m_engine.ChangeRate(rate)) {
        TracePrint("\nCDynRateCtrl::put_Rate(%f)", rate);
    }
    return S_OK;
}

STDMETHODIMP CDynRateCtrl::ResetToDefaultsEx(QMVDynRate_APILEVEL /*apiLevel*/) {
    // A state that cannot be read counts as running.
    LONG state = State_Running;
    get_FilterState(&state);
    if (state == State_Running) {
        return VFW_E_WRONG_STATE;
    }
    m_engine.StoreSettings(CRateEngine::Enabled, kDefaultRate);
    return S_OK;
}

STDMETHODIMP CDynRateCtrl::GetAdjustedDuration(LONGLONG* refTime) {
    RETURN_HR_IF_NULL(E_POINTER, refTime);
    *refTime = m_engine.GetAdjustedDuration(*refTime);
    return S_OK;
}

// A load stores the pair only when both values were read, once, so a failed load leaves the
// settings as they were; the lock is not held while the medium works.
HRESULT CDynRateCtrl::Serialize(CQKArchive* archive) {
    IQKPersistence* medium = archive->Persistence;
    if (archive->Direction == ARCHIVE_LOAD) {
        VARIANT_BOOL enable = CRateEngine::Enabled;
        double rate = kDefaultRate;
        RETURN_IF_FAILED(ReadRateSettings(medium, &enable, &rate));
        m_engine.StoreSettings(StoredEnableFlag(enable), rate);
        return S_OK;
    }
    return WriteRateSettings(medium, m_engine.GetEnable(), m_engine.GetRate());
}
