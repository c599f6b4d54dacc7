/*
 * Keeps the latest values in a ring that overwrites its oldest entry once full. It stores and
 * returns single values and computes no average.
 */
#include "diag/RunningAverage.h"

#include <cstdlib>

CRunningAverage::CRunningAverage(LONG window, HRESULT* result) : m_window(window < 2 ? 1 : window) {
    // Keeps the byte count below from overflowing size_t; a window over the limit is treated like
    // a failed allocation.
    const size_t limit = static_cast<size_t>(-1) / sizeof(LONGLONG);
    if (static_cast<size_t>(m_window) <= limit) {
        m_values = static_cast<LONGLONG*>(malloc(static_cast<size_t>(m_window) * sizeof(LONGLONG)));
    }
    if (m_values == nullptr && result != nullptr && SUCCEEDED(*result)) {
        *result = E_OUTOFMEMORY;
    }
}

CRunningAverage::~CRunningAverage() {
    free(m_values);
}

void CRunningAverage::Add(LONGLONG value) {
    CAutoLock lock(&m_lock);
    if (m_values == nullptr) {
        return;
    }
    if (m_count < m_window) {
        ++m_count;
    }
    // The position moves before the write, so from -1 the first value lands in slot 0. A window of
    // 3 fills slots 0, 1, 2, then 0 again, while the count stays at 3.
    m_position = m_position + 1 >= m_window ? 0 : m_position + 1;
    m_values[m_position] = value;
}

void CRunningAverage::Reset() {
    CAutoLock lock(&m_lock);
    m_count = 0;
    m_position = -1;
}

LONG CRunningAverage::GetCount() {
    CAutoLock lock(&m_lock);
    return m_count;
}

LONG CRunningAverage::GetPosition() {
    CAutoLock lock(&m_lock);
    return m_position;
}

LONGLONG CRunningAverage::GetValue(LONG index) {
    CAutoLock lock(&m_lock);
    if (m_values == nullptr || index < 0 || index >= m_window) {
        return 0;
    }
    return m_values[index];
}
