/*
 * Builds uncompressed video media types for tests. Both public functions pass their subtype,
 * compression code and bit depth to one helper, which fills the VIDEOINFOHEADER and derives the
 * sample size from the frame dimensions.
 */
#include "support/TestVideoTypes.h"

#include <amvideo.h>
#include <uuids.h>

namespace {

CMediaType MakeVideoInfoType(const GUID& subtype, DWORD compression, WORD bitCount, LONG width,
                             LONG height, REFERENCE_TIME frameDuration) {
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    auto* info =
        reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    // Without a format block the caller still gets a type, but one with no bitmap header and no
    // sample size set here.
    if (info == nullptr) {
        return type;
    }
    // Bits to bytes: 320 x 240 at 24 bits gives 320 * 240 * 24 / 8 = 230400, at 16 bits 153600.
    const DWORD imageSize = static_cast<DWORD>(width * height * bitCount / 8);
    info->AvgTimePerFrame = frameDuration;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = bitCount;
    info->bmiHeader.biCompression = compression;
    info->bmiHeader.biSizeImage = imageSize;
    type.SetSampleSize(imageSize);
    type.SetTemporalCompression(FALSE);
    return type;
}

} // namespace

CMediaType MakeRgb24Type(LONG width, LONG height, REFERENCE_TIME frameDuration) {
    return MakeVideoInfoType(MEDIASUBTYPE_RGB24, BI_RGB, 24, width, height, frameDuration);
}

CMediaType MakeYuy2Type(LONG width, LONG height, REFERENCE_TIME frameDuration) {
    return MakeVideoInfoType(MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', '2'), 16, width, height,
                             frameDuration);
}
