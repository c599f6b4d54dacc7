#pragma once
#include <windows.h>

// Elapsed wall-clock milliseconds from the performance counter, or from the tick count
// when that counter is not available. A named stopwatch traces its lifetime when it is
// destroyed: the name is a format with one %s, which receives the duration text.
class CStopwatch {
public:
    // name may be null; result (may be null) receives S_OK or why the counter failed.
    CStopwatch(const char* name, LONG thresholdMs, HRESULT* result);
    ~CStopwatch();
    CStopwatch(const CStopwatch&) = delete;
    CStopwatch& operator=(const CStopwatch&) = delete;

    // Moves the start to now.
    HRESULT Restart();
    // Milliseconds since the start; counter results above LONG_MAX saturate.
    LONGLONG ElapsedMs();

    // The report's duration text: "005ms" below a second, else "1.234s".
    static void FormatDuration(DWORD milliseconds, char* out, size_t outSize);

protected:
    char* m_name = nullptr;
    LONGLONG m_frequency = 0;
    LONGLONG m_startCount = -1;
    DWORD m_startTick = 0;
    char m_reportText[50] = {};
    LONG m_thresholdMs;
};
