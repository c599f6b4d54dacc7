#pragma once
#include <windows.h>
#include <strmif.h>
#include <amvideo.h>

#include "media/VideoFormatCode.h"

struct VideoFormatLayout {
    WORD bitsPerPixel;
    DWORD compression;
    bool planar;
};

// Multiples that a frame's width and height are rounded up to.
struct VideoFormatAlignment {
    ULONG xMultiple;
    ULONG yMultiple;
};

struct VideoGeometry {
    LONG visibleWidth;
    LONG visibleHeight;
    LONGLONG stride;
    ULONG rows;
};

// Judges media types offered to the filter's input. Stateless; reads the type and its format
// block and never outside the cbFormat bytes at pbFormat.
class CMediaTypeConverter {
public:
    // S_OK for uncompressed video whose announced sample size holds one visible frame;
    // VFW_E_INVALID_MEDIA_TYPE for a wrong kind of type; E_INVALIDARG for a block or a sample
    // size that is too small.
    static HRESULT IsValidInputMediaType(const AM_MEDIA_TYPE* mt);

    // Byte size the type announces for one sample; 0 when none can be found.
    static ULONG GetMediaTypeSize(const AM_MEDIA_TYPE& mt);

    static VideoFormatCode GetVideoFormatCode(const AM_MEDIA_TYPE& mt);
    static VideoFormatAlignment GetFormatAlignment(VideoFormatCode code);
    static HRESULT GetFormatLayout(VideoFormatCode code, VideoFormatLayout* layout);

    // The block in the VIDEOINFOHEADER layout, without colour table.
    static HRESULT NormalizeVideoHeader(const AM_MEDIA_TYPE& mt, VIDEOINFOHEADER* header);

    static HRESULT GetVideoGeometry(const AM_MEDIA_TYPE& mt, VideoGeometry* geometry);

    // Row stride and frame size of a width x height frame; E_INVALIDARG for a negative width
    // or a frame whose size does not fit in 32 bits.
    static HRESULT ComputeStrideAndSize(VideoFormatCode code, LONG width, LONG height, WORD bits,
                                        bool planar, ULONG* stride, ULONG* size);

    // The bitmap header inside the format block, or nullptr. May be unaligned.
    static const BITMAPINFOHEADER* GetBitmapInfoHeader(const AM_MEDIA_TYPE& mt);

    static bool IsGrayPalette(const RGBQUAD* entries, ULONG count);
};
