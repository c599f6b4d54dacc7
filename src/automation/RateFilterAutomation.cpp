/*
 * Connects the automation interfaces of a rate filter to its re-timing engine and its pins. Enable
 * and rate are not stored here: every read and change goes to the object returned by Engine(), and
 * Serialize moves the same pair to or from a settings medium. Questions about the graph and pins
 * go to the shared answer functions, with pointers obtained from the derived filter at each call.
 * The derived class therefore has to supply the engine, the name, the pins and the graph.
 */
#include "automation/RateFilterAutomation.h"

#include <vfwmsgs.h>

#include "automation/PinAnswers.h"
#include "automation/RateSettings.h"
#include "baseclasses/BasePin.h"
#include "common/RateRange.h"
#include "diag/Trace.h"
#include "platform/ResultMacros.h"
#include "retiming/RateEngine.h"

// The class name is kept as a pointer and not copied, so the text must outlive this object; a
// string literal does.
CRateFilterAutomation::CRateFilterAutomation(const char* settingsKeyPath, const char* className,
                                             LONG streamType, HRESULT* phr)
    : CQDAVCmnImp(settingsKeyPath, phr), m_className(className), m_streamType(streamType) {}

CRateFilterAutomation::~CRateFilterAutomation() = default;

STDMETHODIMP CRateFilterAutomation::get_Enable(VARIANT_BOOL* enable) {
    RETURN_HR_IF_NULL(E_POINTER, enable);
    *enable = Engine().GetEnable();
    return S_OK;
}

STDMETHODIMP CRateFilterAutomation::put_Enable(VARIANT_BOOL enable) {
    // The flag passes through the same conversion as one loaded in Serialize, so both ways into
    // the engine store it alike.
    Engine().ChangeEnable(StoredEnableFlag(enable));
    return S_OK;
}

STDMETHODIMP CRateFilterAutomation::get_Rate(double* rate) {
    RETURN_HR_IF_NULL(E_POINTER, rate);
    *rate = Engine().GetRate();
    return S_OK;
}

// Refuses rates outside 0.01 to 10 with S_FALSE, which scripts do not see as an error. The
// streaming thread picks a change up before its next sample.
STDMETHODIMP CRateFilterAutomation::put_Rate(double rate) {
    // For example, a rate of 20 returns S_FALSE and the engine keeps its old rate. A caller that
    // tests only for failure will not notice the refusal.
    if (!IsRateInRange(rate)) {
        return S_FALSE;
    }
    // The trace is printed only when the engine reports a change; the caller gets S_OK in both
    // cases.
    if (Engine().ChangeRate(rate)) {
        TracePrint("\n%s::put_Rate(%f)", m_className, rate);
    }
    return S_OK;
}

STDMETHODIMP CRateFilterAutomation::ResetToDefaultsEx(QMVDynRate_APILEVEL /*apiLevel*/) {
    // A state that cannot be read counts as running.
    LONG state = State_Running;
    // The result is ignored on purpose: a failed query leaves the preset State_Running in place,
    // so the reset below is refused. Outside a graph the answer is stopped, and the reset goes
    // ahead. A paused graph also allows it.
    get_FilterState(&state);
    if (state == State_Running) {
        return VFW_E_WRONG_STATE;
    }
    // Both values go to the engine in one call, as in Serialize, instead of through the two
    // separate setters.
    Engine().StoreSettings(CRateEngine::Enabled, kDefaultRate);
    return S_OK;
}

// The parameter works both ways: the caller puts the original duration in, and it is overwritten
// with the adjusted one.
STDMETHODIMP CRateFilterAutomation::GetAdjustedDuration(LONGLONG* refTime) {
    RETURN_HR_IF_NULL(E_POINTER, refTime);
    *refTime = Engine().GetAdjustedDuration(*refTime);
    return S_OK;
}

// A load stores the pair only when both values were read, once, so a failed load leaves the
// settings as they were; the lock is not held while the medium works.
HRESULT CRateFilterAutomation::Serialize(CQKArchive* archive) {
    IQKPersistence* medium = archive->Persistence;
    if (archive->Direction == ARCHIVE_LOAD) {
        VARIANT_BOOL enable = CRateEngine::Enabled;
        double rate = kDefaultRate;
        // A failure leaves here with only the two locals changed; the engine has not been touched
        // yet.
        RETURN_IF_FAILED(ReadRateSettings(medium, &enable, &rate));
        Engine().StoreSettings(StoredEnableFlag(enable), rate);
        return S_OK;
    }
    return WriteRateSettings(medium, Engine().GetEnable(), Engine().GetRate());
}

// Joins the two interfaces' name questions. The base class calls this for exports and imports, so
// the name given here also becomes the INI section.
STDMETHODIMP CRateFilterAutomation::get_FilterName(BSTR* name) {
    return GetFilterName(name);
}

// The state of the whole graph as its media control reports it.
STDMETHODIMP CRateFilterAutomation::get_FilterState(LONG* state) {
    return AnswerGraphState(AnsweredGraph(), state);
}

STDMETHODIMP CRateFilterAutomation::get_InputPinsCount(LONG* count) {
    RETURN_HR_IF_NULL(E_POINTER, count);
    *count = 1;
    return S_OK;
}

STDMETHODIMP CRateFilterAutomation::get_OutputPinsCount(LONG* count) {
    RETURN_HR_IF_NULL(E_POINTER, count);
    *count = 1;
    return S_OK;
}

// Two numbers are in play: the caller's index counts pins within one direction and must be 0,
// while the argument of AnsweredPin selects the direction, 0 for input and 1 for output.
STDMETHODIMP CRateFilterAutomation::get_InputPinName(LONG index, BSTR* name) {
    return AnswerPinName(index, AnsweredPin(0), name);
}

STDMETHODIMP CRateFilterAutomation::get_OutputPinName(LONG index, BSTR* name) {
    return AnswerPinName(index, AnsweredPin(1), name);
}

STDMETHODIMP CRateFilterAutomation::get_IsQORLInputPinConnected(LONG index,
                                                                VARIANT_BOOL* connected) {
    return AnswerPinConnected(index, AnsweredPin(0), connected);
}

STDMETHODIMP CRateFilterAutomation::get_IsQORLOutputPinConnected(LONG index,
                                                                 VARIANT_BOOL* connected) {
    return AnswerPinConnected(index, AnsweredPin(1), connected);
}

STDMETHODIMP CRateFilterAutomation::get_InputPinStreamType(LONG index, LONG* type) {
    return AnswerStreamType(index, m_streamType, type);
}

STDMETHODIMP CRateFilterAutomation::get_OutputPinStreamType(LONG index, LONG* type) {
    return AnswerStreamType(index, m_streamType, type);
}

// When the arguments are refused, neither output is written, so callers must test the result
// before using `type`. S_OK with a null type means there is no connection, and the preset -1 can
// stand as the answer. The type pointer refers to the pin's own media type rather than a copy, so
// it should be used at once and not kept.
HRESULT CRateFilterAutomation::ConnectionTypeForAnswer(CBasePin* pin, LONG index, LONG* value,
                                                       const CMediaType** type) {
    const HRESULT checked = CheckPinArguments(index, value);
    if (checked != S_OK) {
        return checked;
    }
    *value = -1;
    *type = pin != nullptr && pin->IsConnected() ? &pin->CurrentMediaType() : nullptr;
    return S_OK;
}
