#pragma once
#include <windows.h>
#include <strmif.h>

// A REFERENCE_TIME as trace text: "MAX_INT64", "MIN_INT64", or milliseconds
// through the trace facility's formatter ("" while tracing is off).
const char* FormatTraceTime(REFERENCE_TIME time);
