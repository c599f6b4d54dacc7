#pragma once
#include <windows.h>
#include <strmif.h>

// Copies a sample's time stamps, media times, sync point, preroll and discontinuity flags,
// media type and (where both samples have IMediaSample2) its type-specific flags to another
// sample.
HRESULT CopySampleProperties(IMediaSample* source, IMediaSample* target);

// Copies a sample's data and actual length; VFW_E_BUFFER_OVERFLOW when the target's buffer
// is too small.
HRESULT CopySampleData(IMediaSample* source, IMediaSample* target);
