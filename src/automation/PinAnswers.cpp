/*
 * Answers automation queries about a filter's pins, stream type and graph state, on behalf of
 * filters that pass in their own pin or graph pointer. The pin and stream answers check their
 * arguments first and return that result unchanged if it is not S_OK. The graph answer takes no
 * index and checks only its result pointer.
 */
#include "automation/PinAnswers.h"

#include <control.h>
#include <wrl/client.h>

#include "baseclasses/BasePin.h"
#include "platform/AdoptReference.h"
#include "platform/ResultMacros.h"

using Microsoft::WRL::ComPtr;

namespace {

// Bounds the wait for a graph that is still changing state, so a query cannot block for good.
constexpr DWORD kStateTimeoutMs = 1000;

} // namespace

HRESULT CheckPinArguments(LONG index, const void* result) {
    if (index != 0) {
        return E_INVALIDARG;
    }
    return result != nullptr ? S_OK : E_POINTER;
}

HRESULT AnswerPinName(LONG index, CBasePin* pin, BSTR* name) {
    const HRESULT checked = CheckPinArguments(index, name);
    if (checked != S_OK) {
        return checked;
    }
    if (pin == nullptr) {
        return E_FAIL;
    }
    PIN_INFO info{};
    RETURN_IF_FAILED(pin->QueryPinInfo(&info));
    const ComPtr<IBaseFilter> filter = AdoptReference(info.pFilter); // the info's reference
    *name = SysAllocString(info.achName);
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT AnswerPinConnected(LONG index, CBasePin* pin, VARIANT_BOOL* connected) {
    const HRESULT checked = CheckPinArguments(index, connected);
    if (checked != S_OK) {
        return checked;
    }
    // S_FALSE passes a FAILED test, so a caller must compare with S_OK before it reads the flag.
    if (pin == nullptr) {
        return S_FALSE;
    }
    *connected = pin->IsConnected() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT AnswerStreamType(LONG index, LONG streamType, LONG* type) {
    const HRESULT checked = CheckPinArguments(index, type);
    if (checked != S_OK) {
        return checked;
    }
    *type = streamType;
    return S_OK;
}

HRESULT AnswerGraphState(IFilterGraph* graph, LONG* state) {
    RETURN_HR_IF_NULL(E_POINTER, state);
    if (graph == nullptr) {
        *state = State_Stopped;
        return S_OK;
    }
    ComPtr<IGraphBuilder> builder;
    ComPtr<IMediaControl> control;
    // On failure the caller's state stays untouched, so a value it stored beforehand survives.
    if (FAILED(graph->QueryInterface(IID_PPV_ARGS(&builder))) || FAILED(builder.As(&control))) {
        return E_NOINTERFACE;
    }
    OAFilterState graphState = State_Stopped;
    // When the wait runs out, GetState returns VFW_S_STATE_INTERMEDIATE. That is a success code,
    // so the state is still stored and the caller gets S_OK.
    RETURN_IF_FAILED(control->GetState(kStateTimeoutMs, &graphState));
    *state = graphState;
    return S_OK;
}
