#pragma once
#include <windows.h>
#include <strmif.h>

#include "baseclasses/MediaType.h"

// The built-in clip: packed YUY2 frames of a moving pattern at a fixed frame rate.
struct SyntheticClip {
    LONG width = 320;
    LONG height = 240;
    REFERENCE_TIME frameTime = 400000; // 25 fps
    long frames = 125;                 // 5 s

    DWORD FrameBytes() const { return static_cast<DWORD>(width) * static_cast<DWORD>(height) * 2; }
    REFERENCE_TIME Duration() const { return frameTime * frames; }

    // MEDIATYPE_Video, YUY2, FORMAT_VideoInfo, fixed-size frames, top-down.
    CMediaType MediaType() const;

    // Frame `index`: a grey ramp with a white bar that moves one step per frame and a tint
    // that changes with it, so consecutive frames differ.
    void PaintFrame(BYTE* frame, long index) const;
};
