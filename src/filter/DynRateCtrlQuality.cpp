// The quality thread and the handling of downstream quality messages.
#include "filter/DynRateCtrl.h"

#include "baseclasses/TransformInputPin.h"
#include "retiming/TimeArithmetic.h"

namespace {

// Above this rate the thread asks upstream to skip frames.
constexpr double kSkipFramesAboveRate = 3.0;
// Idle pause when a settings change cannot wake the thread.
constexpr DWORD kIdlePauseMs = 50;
constexpr DWORD kMessagePauseMs = 1;
// Retry interval of the state check while the state lock is busy.
constexpr DWORD kStateLockRetryMs = 1;

} // namespace

void CDynRateCtrl::QualityThreadProc(void* filter, CWorkerThread& thread) {
    CDynRateCtrl* self = static_cast<CDynRateCtrl*>(filter);
    for (;;) {
        const DWORD pause = self->QualityTurn();
        if (thread.WaitForStopRequest(pause) || self->QualityThreadShouldEnd(thread)) {
            return;
        }
    }
}

DWORD CDynRateCtrl::QualityTurn() {
    const CRateEngine::QualityInputs inputs = m_engine.ReadQualityInputs();
    if (inputs.effectiveRate <= kSkipFramesAboveRate) {
        // Nothing to ask for: sleep until a setting changes or the thread is stopped.
        return m_qualityThread.CanBeWoken() ? INFINITE : kIdlePauseMs;
    }
    Quality message{};
    message.Type = inputs.lastDownstreamLateness >= 0 ? Flood : Famine;
    message.Proportion = 1000; // the rate itself is unchanged
    message.Late =
        TruncateToTime(static_cast<double>(inputs.averageFrameTime) * inputs.effectiveRate);
    message.TimeStamp = inputs.lastInputStop;
    if (m_pInput != nullptr) {
        m_pInput->PassNotify(message);
    }
    return kMessagePauseMs;
}

// Reads the filter state under the state lock. The stopping thread holds that lock
// while it waits for this thread, so the lock is only tried, and a stop request
// ends the wait.
bool CDynRateCtrl::QualityThreadShouldEnd(CWorkerThread& thread) {
    while (!m_csFilter.TryLock()) {
        if (thread.WaitForStopRequest(kStateLockRetryMs)) {
            return true;
        }
    }
    const FILTER_STATE state = m_State;
    m_csFilter.Unlock();
    return state == State_Stopped;
}

// While enabled, downstream's messages stop here and only their lateness is kept.
HRESULT CDynRateCtrl::AlterQuality(Quality quality) {
    if (m_engine.GetEnable() != CRateEngine::Enabled) {
        return S_FALSE;
    }
    m_engine.SetDownstreamLateness(quality.Late);
    return S_OK;
}
