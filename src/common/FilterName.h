#pragma once

// The filters' display names: object name, factory and registration name, the name
// IQMAVBase and IQMMCommon answer, and the section name of their settings files.
constexpr char kFilterName[] = "QORL Video Dynamic Rate Control Filter";
constexpr wchar_t kFilterWideName[] = L"QORL Video Dynamic Rate Control Filter";
constexpr char kAudioTempoFilterName[] = "QORL Audio Tempo Filter";
constexpr wchar_t kAudioTempoFilterWideName[] = L"QORL Audio Tempo Filter";
