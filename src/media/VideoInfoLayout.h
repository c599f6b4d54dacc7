#pragma once
#include <dshow.h>
#include <dvdmedia.h>

#include <cstddef>

// The video-info family of format blocks starts with the same fields at the same offsets, so
// those fields are read from any of them at the offsets of one. The MPEG blocks begin with a
// whole VIDEOINFOHEADER or VIDEOINFOHEADER2.
static_assert(offsetof(VIDEOINFOHEADER, rcSource) == 0 && offsetof(VIDEOINFOHEADER2, rcSource) == 0,
              "the family starts with rcSource");
static_assert(offsetof(VIDEOINFOHEADER, rcTarget) == offsetof(VIDEOINFOHEADER2, rcTarget),
              "rcTarget");
static_assert(offsetof(VIDEOINFOHEADER, dwBitRate) == offsetof(VIDEOINFOHEADER2, dwBitRate),
              "dwBitRate");
static_assert(offsetof(VIDEOINFOHEADER, dwBitErrorRate) ==
                  offsetof(VIDEOINFOHEADER2, dwBitErrorRate),
              "dwBitErrorRate");
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) ==
                  offsetof(VIDEOINFOHEADER2, AvgTimePerFrame),
              "AvgTimePerFrame");
static_assert(offsetof(MPEG1VIDEOINFO, hdr) == 0 && offsetof(MPEG2VIDEOINFO, hdr) == 0,
              "the MPEG blocks start with their video-info header");
