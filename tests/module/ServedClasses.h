#pragma once
#include <windows.h>
#include <strmif.h>
#include <ocidl.h>
#include <uuids.h>
#include <gtest/gtest.h>

#include <string>

#include "common/Guids.h"
#include "common/ModuleVersion.h"
#include "support/TestFiles.h"

// A class a module serves, with its registered name and an interface it answers.
struct ServedClass {
    const CLSID* clsid;
    const wchar_t* name;
    const IID* iid;
};

// One DLL of the project as a client sees it from outside: its file, the classes it serves,
// its script names, its saved settings, what it is listed for and its version texts.
struct ModuleUnderTest {
    const char* label;
    const wchar_t* fileName;
    // The filter, its rate page and its About page.
    ServedClass classes[3];
    // The version-independent script name, then the versioned one.
    const wchar_t* progIds[2];
    const wchar_t* settingsKey;
    // What the filter's creation traces.
    const char* creationTrace;
    // The major type the filter mapper offers the filter for, and one it does not.
    const GUID* mediaType;
    const GUID* otherMediaType;
    // Whether the filter is listed in the maker's category, "DERA Video Processors".
    bool inMakerCategory;
    // Files that rendering plays without the filter, whose merit keeps it out.
    const wchar_t* renderedClips[2];
    // FileDescription and ProductName, then InternalName.
    const char* description;
    const char* internalName;
};

inline const ModuleUnderTest kDynRateModuleUnderTest = {
    "DynRate",
    L"QMVDynRateCtrl.dll",
    {{&CLSID_QMVDynRateCtrl, L"QORL Video Dynamic Rate Control Filter", &IID_IBaseFilter},
     {&CLSID_DynRateCtrlPropertyPage, L"QORL Video Dynamic Rate Control Property Page",
      &IID_IPropertyPage},
     {&CLSID_DynRateAboutPage, L"QORL About Property Page", &IID_IPropertyPage}},
    {L"QMVDynRateCtrl.DynRateCtrl", L"QMVDynRateCtrl.DynRateCtrl.1"},
    L"SOFTWARE\\QORL Technologies, Inc.\\DShow\\Filters\\DynRateCtrl",
    "CDynRateCtrl::CreateInstance",
    &MEDIATYPE_Video,
    &MEDIATYPE_Audio,
    true,
    {L"rgb24.avi", L"yuy2.avi"},
    QMV_MODULE_DESCRIPTION,
    "QMVDynRateCtrl",
};

inline const ModuleUnderTest kAudioTempoModuleUnderTest = {
    "AudioTempo",
    L"QMAAudioTempo.dll",
    {{&CLSID_QMAAudioTempo, L"QORL Audio Tempo Filter", &IID_IBaseFilter},
     {&CLSID_AudioTempoPropertyPage, L"QORL Audio Tempo Property Page", &IID_IPropertyPage},
     {&CLSID_AudioTempoAboutPage, L"QORL About Property Page", &IID_IPropertyPage}},
    {L"QMAAudioTempo.AudioTempo", L"QMAAudioTempo.AudioTempo.1"},
    L"SOFTWARE\\QORL Technologies, Inc.\\DShow\\Filters\\AudioTempo",
    "CAudioTempo::CreateInstance",
    &MEDIATYPE_Audio,
    &MEDIATYPE_Video,
    false,
    {L"sound.wav", nullptr},
    "QORL Audio Tempo Filter",
    "QMAAudioTempo",
};

// The project's DLLs, for the tests that every one of them must pass.
inline const ModuleUnderTest* const kModulesUnderTest[] = {&kDynRateModuleUnderTest,
                                                           &kAudioTempoModuleUnderTest};

// The filter the module serves.
inline const ServedClass& FilterClass(const ModuleUnderTest& module) {
    return module.classes[0];
}

// The built DLL in this build's tree, as a Windows path; empty when the tree is unknown.
inline std::wstring ModulePath(const ModuleUnderTest& module) {
    return BuildDirPath((std::wstring(L"src/") + module.fileName).c_str());
}

// A test's name for the module it runs on.
inline std::string ModuleTestName(const testing::TestParamInfo<const ModuleUnderTest*>& info) {
    return info.param->label;
}
