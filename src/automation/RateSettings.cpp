#include "automation/RateSettings.h"

#include "platform/ResultMacros.h"

VARIANT_BOOL StoredEnableFlag(VARIANT_BOOL enable) {
    return enable != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
}

HRESULT ReadRateSettings(IQKPersistence* medium, VARIANT_BOOL* enable, double* rate) {
    RETURN_IF_FAILED(medium->Read(enable, sizeof(*enable), "Enable", PERSIST_VALUE, VT_I2));
    RETURN_IF_FAILED(medium->Read(rate, sizeof(*rate), "Rate", PERSIST_VALUE, VT_R8));
    return S_OK;
}

HRESULT WriteRateSettings(IQKPersistence* medium, VARIANT_BOOL enable, double rate) {
    RETURN_IF_FAILED(medium->Write(&enable, sizeof(enable), "Enable", PERSIST_VALUE, VT_I2));
    RETURN_IF_FAILED(medium->Write(&rate, sizeof(rate), "Rate", PERSIST_VALUE, VT_R8));
    return S_OK;
}
