#pragma once
#include <windows.h>
#include <strmif.h>

#include "baseclasses/BaseFilter.h"
#include "dynrate/SyntheticClip.h"
#include "platform/CritSec.h"

class CSyntheticClipPin;

// How the source fills its buffers.
enum class ClipPainting {
    EveryFrame,    // the moving pattern, frame by frame
    OncePerBuffer, // each buffer once, when first seen: keeps painting out of throughput figures
};

// A push source of the built-in clip with one output pin ("Out"). Once the graph pauses,
// the pin delivers the frames on a thread of its own, then end of stream. Configure it
// before connecting.
class CSyntheticClipSource : public CBaseFilter {
public:
    explicit CSyntheticClipSource(HRESULT* phr);
    ~CSyntheticClipSource() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    // Also moves the positions back to the whole clip.
    void SetClip(const SyntheticClip& clip);
    const SyntheticClip& Clip() const { return m_clip; }
    void SetPainting(ClipPainting painting) { m_painting = painting; }
    ClipPainting Painting() const { return m_painting; }
    // Tells downstream that the samples must not be written to.
    void SetReadOnlySamples(bool readOnly) { m_readOnly = readOnly; }
    bool ReadOnlySamples() const { return m_readOnly; }
    void SetBufferCount(long count) { m_bufferCount = count; }
    long BufferCount() const { return m_bufferCount; }

private:
    CCritSec m_lock{"SyntheticClipSource.h: CSyntheticClipSource.m_lock"};
    CSyntheticClipPin* m_pin = nullptr;
    SyntheticClip m_clip;
    ClipPainting m_painting = ClipPainting::EveryFrame;
    bool m_readOnly = false;
    long m_bufferCount = 4;
};
