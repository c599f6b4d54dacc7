#pragma once
#include <string>

#include "support/ChildProcess.h"

// Runs tests/audiomodule/AudioTempo.vbs with the script host of this process's bitness.
ChildRun RunAudioScript(const std::wstring& arguments);
