// The rate-control interface and the filter's settings.
#include "filter/DynRateCtrl.h"

#include "common/RateRange.h"
#include "diag/Trace.h"
#include "platform/ResultMacros.h"

namespace {

// The flag as the setter stores it: any non-zero value enables. Loads store it the same way,
// so a script that reads "True" meets a filter that re-times.
VARIANT_BOOL StoredFlag(VARIANT_BOOL enable) {
    return enable != VARIANT_FALSE ? CRateEngine::Enabled : VARIANT_FALSE;
}

// Reads both values into the caller's variables, which hold the defaults for what a medium
// does not deliver (a short stream); the first failure ends the read.
HRESULT ReadSettings(IQKPersistence* medium, VARIANT_BOOL* enable, double* rate) {
    RETURN_IF_FAILED(medium->Read(enable, sizeof(*enable), "Enable", PERSIST_VALUE, VT_I2));
    RETURN_IF_FAILED(medium->Read(rate, sizeof(*rate), "Rate", PERSIST_VALUE, VT_R8));
    return S_OK;
}

} // namespace

STDMETHODIMP CDynRateCtrl::get_Enable(VARIANT_BOOL* enable) {
    RETURN_HR_IF_NULL(E_POINTER, enable);
    *enable = m_engine.GetEnable();
    return S_OK;
}

STDMETHODIMP CDynRateCtrl::put_Enable(VARIANT_BOOL enable) {
    m_engine.ChangeEnable(StoredFlag(enable));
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
        RETURN_IF_FAILED(ReadSettings(medium, &enable, &rate));
        m_engine.StoreSettings(StoredFlag(enable), rate);
        return S_OK;
    }
    const VARIANT_BOOL enable = m_engine.GetEnable();
    RETURN_IF_FAILED(medium->Write(&enable, sizeof(enable), "Enable", PERSIST_VALUE, VT_I2));
    const double rate = m_engine.GetRate();
    RETURN_IF_FAILED(medium->Write(&rate, sizeof(rate), "Rate", PERSIST_VALUE, VT_R8));
    return S_OK;
}
