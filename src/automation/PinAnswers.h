#pragma once
#include <windows.h>
#include <strmif.h>

class CBasePin;

// The common automation interface's answers about a filter with one input and one output
// pin, shared by the project's filters. Every index but 0 is refused first (E_INVALIDARG),
// then a null result (E_POINTER).
HRESULT CheckPinArguments(LONG index, const void* result);

// The pin's name; E_FAIL while the pin does not exist.
HRESULT AnswerPinName(LONG index, CBasePin* pin, BSTR* name);
// Whether the pin is connected; S_FALSE, with `connected` untouched, while it does not exist.
HRESULT AnswerPinConnected(LONG index, CBasePin* pin, VARIANT_BOOL* connected);
// The kind of stream the filter's pins carry.
HRESULT AnswerStreamType(LONG index, LONG streamType, LONG* type);
// The state of the whole graph as its media control reports it; stopped outside a graph.
HRESULT AnswerGraphState(IFilterGraph* graph, LONG* state);
