/*
 * Carries the description and the data of one media sample over to another, using only their COM
 * interfaces. The two entry points are independent of each other. CopySampleProperties stops at
 * the first failing step, which leaves the target partly updated. Times and media type that the
 * source lacks are cleared on the target, so a reused sample keeps no stale ones.
 */
#include "baseclasses/SampleProperties.h"

#include <vfwmsgs.h>
#include <cstddef>
#include <cstring>
#include <wrl/client.h>

#include "baseclasses/FrameCopy.h"
#include "baseclasses/MediaType.h"
#include "platform/ResultMacros.h"

using Microsoft::WRL::ComPtr;

namespace {

HRESULT CopyTimes(IMediaSample* source, IMediaSample* target) {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const HRESULT timed = source->GetTime(&start, &stop);
    if (timed == S_OK) {
        return target->SetTime(&start, &stop);
    }
    // This is a success code too, so SUCCEEDED could not tell it from a sample with both times.
    if (timed == VFW_S_NO_STOP_TIME) {
        return target->SetTime(&start, nullptr);
    }
    return target->SetTime(nullptr, nullptr);
}

HRESULT CopyMediaTimes(IMediaSample* source, IMediaSample* target) {
    LONGLONG start = 0;
    LONGLONG stop = 0;
    if (source->GetMediaTime(&start, &stop) == S_OK) {
        return target->SetMediaTime(&start, &stop);
    }
    return target->SetMediaTime(nullptr, nullptr);
}

HRESULT CopyType(IMediaSample* source, IMediaSample* target) {
    AM_MEDIA_TYPE* type = nullptr;
    if (source->GetMediaType(&type) != S_OK || type == nullptr) {
        return target->SetMediaType(nullptr);
    }
    const HRESULT hr = target->SetMediaType(type);
    // GetMediaType hands its caller an allocated type, so it is freed here whether or not the
    // target accepted it.
    DeleteMediaType(type);
    return hr;
}

// Type-specific flags (interlacing, for instance) exist only on IMediaSample2; a sample
// without it keeps its own.
HRESULT CopyStreamProperties(IMediaSample* source, IMediaSample* target) {
    ComPtr<IMediaSample2> source2;
    ComPtr<IMediaSample2> target2;
    if (FAILED(source->QueryInterface(IID_PPV_ARGS(&source2))) ||
        FAILED(target->QueryInterface(IID_PPV_ARGS(&target2)))) {
        return S_OK;
    }
    // Only the leading fields up to the flags are exchanged; buffer fields stay the target's.
    constexpr DWORD kFlagsSize = offsetof(AM_SAMPLE2_PROPERTIES, lActual);
    AM_SAMPLE2_PROPERTIES from = {};
    AM_SAMPLE2_PROPERTIES to = {};
    RETURN_IF_FAILED(source2->GetProperties(kFlagsSize, reinterpret_cast<BYTE*>(&from)));
    RETURN_IF_FAILED(target2->GetProperties(kFlagsSize, reinterpret_cast<BYTE*>(&to)));
    if (to.dwTypeSpecificFlags == from.dwTypeSpecificFlags) {
        return S_OK;
    }
    // The target's own fields were read first, so its sample flags go back unchanged and only the
    // type-specific flags differ. Zeros there would undo the sync point, preroll and discontinuity
    // set earlier.
    to.cbData = kFlagsSize;
    to.dwTypeSpecificFlags = from.dwTypeSpecificFlags;
    return target2->SetProperties(kFlagsSize, reinterpret_cast<BYTE*>(&to));
}

} // namespace

HRESULT CopySampleProperties(IMediaSample* source, IMediaSample* target) {
    RETURN_IF_FAILED(CopyTimes(source, target));
    RETURN_IF_FAILED(CopyMediaTimes(source, target));
    // These queries answer "no" with S_FALSE, which is a success code; comparing with S_OK turns
    // both that and a failure into FALSE.
    RETURN_IF_FAILED(target->SetSyncPoint(source->IsSyncPoint() == S_OK));
    RETURN_IF_FAILED(target->SetPreroll(source->IsPreroll() == S_OK));
    RETURN_IF_FAILED(target->SetDiscontinuity(source->IsDiscontinuity() == S_OK));
    RETURN_IF_FAILED(CopyType(source, target));
    return CopyStreamProperties(source, target);
}

HRESULT CopySampleData(IMediaSample* source, IMediaSample* target) {
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    RETURN_IF_FAILED(source->GetPointer(&from));
    RETURN_IF_FAILED(target->GetPointer(&to));
    const long length = source->GetActualDataLength();
    // Measured against the target's capacity, not its current data length: 1000 bytes fit a
    // 1000-byte buffer, 1001 are refused before anything is written.
    if (length < 0 || length > target->GetSize()) {
        return VFW_E_BUFFER_OVERFLOW;
    }
    if (length > 0) {
        CopyFrameBytes(to, from, static_cast<size_t>(length));
    }
    // Runs for an empty source as well, so the target's previous length does not survive.
    return target->SetActualDataLength(length);
}
