#pragma once
#include <string>

// The Windows path of a test clip made at build time (rgb24.avi, yuy2.avi, mjpeg.avi: 1 s,
// 25 frames of 160 x 120; yuy2-8s.avi: 8 s); empty when the build directory is unknown
// (QMV_BUILD_DIR unset).
std::wstring TestMediaPath(const wchar_t* name);

constexpr int kTestClipFrames = 25;
constexpr long kTestClipWidth = 160;
constexpr long kTestClipHeight = 120;
