#pragma once
#include <windows.h>

#include "baseclasses/MediaType.h"

// An uncompressed MEDIATYPE_Video type with a FORMAT_VideoInfo block: RGB24 (bottom-up
// bitmap) or YUY2, of the given size and frame duration (100 ns units).
CMediaType MakeRgb24Type(LONG width, LONG height, REFERENCE_TIME frameDuration = 400000);
CMediaType MakeYuy2Type(LONG width, LONG height, REFERENCE_TIME frameDuration = 400000);
