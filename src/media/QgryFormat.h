#pragma once
#include <windows.h>

#include "media/FourCC.h"

// The module's own grey-scale video format: biCompression 'QGRY', 12 or 16 bits a sample.
constexpr DWORD FOURCC_QGRY = MakeFourCC('Q', 'G', 'R', 'Y');

// A FORMAT_QGRYVideoInfo block: its first 88 bytes have the VIDEOINFOHEADER layout.
constexpr ULONG kQgryVideoInfoMinimumSize = 144;

// In a FORMAT_VideoInfo block of a QGRY type two LONGs follow the VIDEOINFOHEADER: the lowest
// and the highest bit of a sample that hold data.
constexpr ULONG kQgryLowBitOffset = 88;
constexpr ULONG kQgryHighBitOffset = 92;
