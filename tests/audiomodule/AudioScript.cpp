#include "audiomodule/AudioScript.h"

// The script path is quoted because the build directory may contain spaces.
ChildRun RunAudioScript(const std::wstring& arguments) {
    const std::wstring script = BuildDirPath(L"tests/audiomodule/AudioTempo.vbs");
    return RunChildProcess(L"cscript.exe //nologo \"" + script + L"\" " + arguments);
}
