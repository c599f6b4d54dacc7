#pragma once
#include <windows.h>
#include <strmif.h>
#include <ocidl.h>

#include "common/Guids.h"

// A class the audio tempo module serves, with its registered name and an interface it answers.
struct AudioServedClass {
    const CLSID* clsid;
    const wchar_t* name;
    const IID* iid;
};

inline constexpr AudioServedClass kAudioServedClasses[] = {
    {&CLSID_QMAAudioTempo, L"QORL Audio Tempo Filter", &IID_IBaseFilter},
    {&CLSID_AudioTempoPropertyPage, L"QORL Audio Tempo Property Page", &IID_IPropertyPage},
    {&CLSID_AudioTempoAboutPage, L"QORL About Property Page", &IID_IPropertyPage},
};

inline const AudioServedClass& AudioFilterClass() {
    return kAudioServedClasses[0];
}

// The version-independent script name, then the versioned one.
inline constexpr const wchar_t* kAudioProgIds[] = {L"QMAAudioTempo.AudioTempo",
                                                   L"QMAAudioTempo.AudioTempo.1"};

inline constexpr wchar_t kAudioSettingsKey[] =
    L"SOFTWARE\\QORL Technologies, Inc.\\DShow\\Filters\\AudioTempo";
