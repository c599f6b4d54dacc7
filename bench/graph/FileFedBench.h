#pragma once
#include <string>

class CFilterModule;

// Milliseconds a frame of a raw YUY2 AVI through File Source -> AVI Splitter -> middle ->
// Null Renderer without a clock: the splitter directly to the renderer, the platform's
// Sample Grabber and the rate filter in the middle, in interleaved rounds. `clipPath` is a
// Windows path; a missing clip prints how to make it.
// The clip's path: `argument` when given (a Windows path), else the clip the build makes
// beside the program.
std::wstring FileFedClipPath(const char* argument);

void FileFedRounds(CFilterModule& module, const std::wstring& clipPath);
