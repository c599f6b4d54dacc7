/*
 * Holds the clip and its delivery settings and owns the single output pin, which reads them back
 * through this filter.
 */
#include "dynrate/SyntheticClipSource.h"

#include <new>

#include "dynrate/SyntheticClipPin.h"

namespace {

// {065CD627-DE15-4899-874B-57315FC12A2C}
const CLSID CLSID_SyntheticClipSource = {
    0x065cd627, 0xde15, 0x4899, {0x87, 0x4b, 0x57, 0x31, 0x5f, 0xc1, 0x2a, 0x2c}};

} // namespace

CSyntheticClipSource::CSyntheticClipSource(HRESULT* phr)
    : CBaseFilter("Synthetic clip source", nullptr, &m_lock, CLSID_SyntheticClipSource) {
    // Created in the body, when m_clip is already initialised, because the pin's constructor reads
    // the clip's duration.
    m_pin = new (std::nothrow) CSyntheticClipPin(this, &m_lock, phr);
    if (m_pin == nullptr && phr != nullptr) {
        *phr = E_OUTOFMEMORY;
    }
}

CSyntheticClipSource::~CSyntheticClipSource() {
    delete m_pin;
}

CBasePin* CSyntheticClipSource::GetPin(int n) {
    return n == 0 ? m_pin : nullptr;
}

void CSyntheticClipSource::SetClip(const SyntheticClip& clip) {
    // Stored first, since ResetPositions takes the new duration from it.
    m_clip = clip;
    if (m_pin != nullptr) {
        m_pin->ResetPositions();
    }
}
