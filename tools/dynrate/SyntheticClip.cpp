/*
 * Describes and paints the built-in clip. The media type and the painter both work from the same
 * width and height, so a buffer of FrameBytes() holds exactly one painted frame. A frame depends
 * on nothing but its index, so it can be painted in any order.
 */
#include "dynrate/SyntheticClip.h"

#include <amvideo.h>
#include <uuids.h>

namespace {

constexpr DWORD kYuy2FourCC = MAKEFOURCC('Y', 'U', 'Y', '2');
constexpr LONG kBarWidth = 16;
constexpr LONG kBarStep = 4;

} // namespace

CMediaType SyntheticClip::MediaType() const {
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_YUY2);
    type.SetFormatType(&FORMAT_VideoInfo);
    type.SetTemporalCompression(FALSE);
    type.SetSampleSize(FrameBytes());
    auto* info =
        reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (info == nullptr) {
        return type;
    }
    info->AvgTimePerFrame = frameTime;
    // The ull factors keep the product in 64 bits. With the defaults, 153600 bytes * 8 * 10000000
    // / 400000 gives 30720000 bits per second.
    info->dwBitRate = static_cast<DWORD>(FrameBytes() * 8ull * 10000000ull /
                                         static_cast<unsigned long long>(frameTime));
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = -height; // YUV frames are top-down
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 16;
    info->bmiHeader.biCompression = kYuy2FourCC;
    info->bmiHeader.biSizeImage = FrameBytes();
    return type;
}

void SyntheticClip::PaintFrame(BYTE* frame, long index) const {
    // At width 320, frame 79 puts the bar at 316, where the right edge cuts it to 4 pixels, and
    // frame 80 starts again at 0.
    const LONG barLeft = (index * kBarStep) % width;
    const BYTE u = static_cast<BYTE>(128 + (index * 3) % 64);
    const BYTE v = static_cast<BYTE>(160 - (index * 5) % 64);
    for (LONG y = 0; y < height; ++y) {
        BYTE* row = frame + static_cast<size_t>(y) * static_cast<size_t>(width) * 2;
        // YUY2 stores two pixels in four bytes with one shared u and v, so the loop steps by pairs
        // and expects an even width.
        for (LONG x = 0; x < width; x += 2) {
            const bool onBar = x >= barLeft && x < barLeft + kBarWidth;
            const BYTE luma =
                onBar ? 235 : static_cast<BYTE>(16 + (x + y) * 219 / (width + height));
            row[x * 2] = luma;
            row[x * 2 + 1] = u;
            row[x * 2 + 2] = luma;
            row[x * 2 + 3] = v;
        }
    }
}
