/*
 * Tests CMemAllocator on its own and against the platform's memory allocator. One routine puts
 * samples of both through the same calls and the two transcripts must agree line by line. The
 * other tests cover buffer layout, refused requests, waiting, decommit with samples out, object
 * lifetime and concurrent use. They follow the allocator's order of calls: set the properties,
 * commit, get buffers, and decommit before the properties change again. Releasing a sample's last
 * reference gives its buffer back, which is why many steps are just a ComPtr reset or the end of a
 * scope.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "baseclasses/MediaType.h"
#include "baseclasses/MemAllocator.h"
#include "baseclasses/Unknown.h"

using Microsoft::WRL::ComPtr;

namespace {

// Sets the properties before committing, as Commit needs a size. Returns the same allocator, or
// null when either step fails, so callers check the result before using it. The granted properties
// are dropped; a test that cares about them calls SetProperties itself.
ComPtr<IMemAllocator> Committed(ComPtr<IMemAllocator> allocator, long count, long size,
                                long align = 1, long prefix = 0) {
    ALLOCATOR_PROPERTIES wanted{count, size, align, prefix};
    ALLOCATOR_PROPERTIES granted{};
    if (FAILED(allocator->SetProperties(&wanted, &granted)) || FAILED(allocator->Commit())) {
        return nullptr;
    }
    return allocator;
}

ComPtr<IMemAllocator> Ours(long count = 2, long size = 64) {
    ComPtr<IMemAllocator> allocator;
    EXPECT_EQ(CMemAllocator::Create(&allocator), S_OK);
    return Committed(allocator, count, size);
}

// Needs COM initialised on the calling thread. The defaults equal those of Ours, so that sizes in
// the two transcripts can match.
ComPtr<IMemAllocator> Platforms(long count = 2, long size = 64) {
    ComPtr<IMemAllocator> allocator;
    EXPECT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                               IID_PPV_ARGS(&allocator)),
              S_OK);
    return Committed(allocator, count, size);
}

// Fixed width, with leading zeros: S_FALSE becomes 00000001. Several results can therefore be
// joined without separators and still be told apart.
std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(hr));
    return text;
}

// Runs the same calls on a sample of `allocator` and writes down every answer, so two
// allocators' samples can be compared line by line.
std::vector<std::string> SampleTranscript(IMemAllocator* allocator) {
    std::vector<std::string> lines;
    const auto note = [&lines](const std::string& line) { lines.push_back(line); };
    ComPtr<IMediaSample> sample;
    note("GetBuffer " + Hex(allocator->GetBuffer(&sample, nullptr, nullptr, 0)));
    if (!sample) {
        // Without a sample nothing else can be asked, so the transcript ends after one line.
        return lines;
    }
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const auto times = [&](const char* what) {
        // A value that GetTime leaves untouched shows up as -7 in the transcript and not as the
        // answer of an earlier call.
        start = stop = -7;
        const HRESULT hr = sample->GetTime(&start, &stop);
        // The times are written for success codes other than S_OK too, so a sample with only a
        // start time also has its stop value compared.
        note(std::string(what) + " GetTime " + Hex(hr) +
             (SUCCEEDED(hr) ? " " + std::to_string(start) + " " + std::to_string(stop) : ""));
    };
    times("fresh");
    REFERENCE_TIME setStart = 400;
    REFERENCE_TIME setStop = 800;
    // A null stop time sets the start alone; two nulls, further down, clear both.
    sample->SetTime(&setStart, nullptr);
    times("start only");
    sample->SetTime(&setStart, &setStop);
    times("both");
    sample->SetTime(nullptr, nullptr);
    times("cleared");

    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
    note("fresh GetMediaTime " + Hex(sample->GetMediaTime(&mediaStart, &mediaStop)));
    LONGLONG setMediaStart = 5;
    LONGLONG setMediaStop = 6;
    sample->SetMediaTime(&setMediaStart, &setMediaStop);
    note("set GetMediaTime " + Hex(sample->GetMediaTime(&mediaStart, &mediaStop)) + " " +
         std::to_string(mediaStart) + " " + std::to_string(mediaStop));
    sample->SetMediaTime(nullptr, nullptr);
    note("cleared GetMediaTime " + Hex(sample->GetMediaTime(&mediaStart, &mediaStop)));

    // Three results of eight digits each, run together into one line.
    note("flags " + Hex(sample->IsSyncPoint()) + Hex(sample->IsPreroll()) +
         Hex(sample->IsDiscontinuity()));
    sample->SetSyncPoint(TRUE);
    sample->SetPreroll(TRUE);
    sample->SetDiscontinuity(TRUE);
    note("set flags " + Hex(sample->IsSyncPoint()) + Hex(sample->IsPreroll()) +
         Hex(sample->IsDiscontinuity()));

    const long size = sample->GetSize();
    note("size " + std::to_string(size) + " actual " +
         std::to_string(sample->GetActualDataLength()));
    // The answers to lengths outside the buffer are only written down; what counts is that both
    // allocators give the same ones.
    note("too long " + Hex(sample->SetActualDataLength(size + 1)));
    note("negative " + Hex(sample->SetActualDataLength(-1)));
    // 10 has to fit in the buffer, so the allocator passed in needs buffers of at least that size.
    note("shorter " + Hex(sample->SetActualDataLength(10)) + " " +
         std::to_string(sample->GetActualDataLength()));

    // Starts as a non-null dummy, so a null afterwards can only have been written by the call. The
    // dummy must not be dereferenced or freed.
    AM_MEDIA_TYPE* type = reinterpret_cast<AM_MEDIA_TYPE*>(1);
    note("fresh GetMediaType " + Hex(sample->GetMediaType(&type)) + (type ? " type" : " null"));
    AM_MEDIA_TYPE video = {};
    video.majortype = MEDIATYPE_Video;
    video.subtype = MEDIASUBTYPE_RGB24;
    note("SetMediaType " + Hex(sample->SetMediaType(&video)));
    // Null and not the dummy this time, because the pointer is handed to DeleteMediaType below and
    // a failed call must not leave 1 in it.
    type = nullptr;
    note("set GetMediaType " + Hex(sample->GetMediaType(&type)) +
         (type && type->subtype == MEDIASUBTYPE_RGB24 ? " same" : " other"));
    // GetMediaType hands out a copy that the caller has to free.
    DeleteMediaType(type);
    sample->SetMediaType(nullptr);
    type = reinterpret_cast<AM_MEDIA_TYPE*>(1);
    note("cleared GetMediaType " + Hex(sample->GetMediaType(&type)) + (type ? " type" : " null"));

    ComPtr<IMediaSample2> sample2;
    note("IMediaSample2 " + Hex(sample.As(&sample2)));
    if (sample2) {
        // The times were cleared above; setting them again gives the property block 400 and 800 to
        // report.
        sample->SetTime(&setStart, &setStop);
        AM_SAMPLE2_PROPERTIES properties = {};
        note("GetProperties " +
             Hex(sample2->GetProperties(sizeof properties, reinterpret_cast<BYTE*>(&properties))));
        BYTE* pointer = nullptr;
        sample->GetPointer(&pointer);
        // Buffer addresses differ between the allocators, so the line says only whether pbBuffer
        // is the sample's own pointer.
        note("properties " + std::to_string(properties.cbData) + " " +
             Hex(static_cast<HRESULT>(properties.dwSampleFlags)) + " " +
             std::to_string(properties.lActual) + " " + std::to_string(properties.tStart) + " " +
             std::to_string(properties.tStop) + " " + std::to_string(properties.dwStreamId) +
             (properties.pbBuffer == pointer ? " own buffer " : " other buffer ") +
             std::to_string(properties.cbBuffer));
        properties.dwTypeSpecificFlags = 0x40;
        // Clears the sync point set earlier, so the IsSyncPoint answer noted below tells whether
        // SetProperties took over the flags.
        properties.dwSampleFlags &= ~static_cast<DWORD>(AM_SAMPLE_SPLICEPOINT);
        // The fields before lActual are cbData, dwTypeSpecificFlags and dwSampleFlags, three
        // DWORDs or 12 bytes. Giving this length asks for a partial update that leaves data
        // length, times and buffer out.
        constexpr DWORD leading = offsetof(AM_SAMPLE2_PROPERTIES, lActual);
        properties.cbData = leading;
        note("SetProperties leading " +
             Hex(sample2->SetProperties(leading, reinterpret_cast<BYTE*>(&properties))) + " " +
             Hex(sample->IsSyncPoint()));
        AM_SAMPLE2_PROPERTIES back = {};
        // Reads back the same leading part only; the rest of `back` keeps its zeros.
        sample2->GetProperties(leading, reinterpret_cast<BYTE*>(&back));
        note("type specific " + std::to_string(back.dwTypeSpecificFlags));
    }

    // Back to the allocator and out again: nothing of the old properties is left.
    sample.Reset();
    note("again " + Hex(allocator->GetBuffer(&sample, nullptr, nullptr, 0)));
    if (sample) {
        times("again");
        note("again flags " + Hex(sample->IsSyncPoint()) + Hex(sample->IsPreroll()) +
             Hex(sample->IsDiscontinuity()) + " media " +
             Hex(sample->GetMediaTime(&mediaStart, &mediaStop)));
        type = reinterpret_cast<AM_MEDIA_TYPE*>(1);
        note("again GetMediaType " + Hex(sample->GetMediaType(&type)) + (type ? " type" : " null"));
    }
    return lines;
}

// The platform's transcript is the expected one, so no HRESULT is written into the test.
TEST(MemAllocator, SamplesAnswerLikeThePlatformAllocatorsSamples) {
    ComPtr<IMemAllocator> ours = Ours();
    ComPtr<IMemAllocator> platforms = Platforms();
    ASSERT_TRUE(ours);
    ASSERT_TRUE(platforms);
    const std::vector<std::string> expected = SampleTranscript(platforms.Get());
    const std::vector<std::string> actual = SampleTranscript(ours.Get());
    // A full run writes 27 lines. Without IMediaSample2 it would be 23 and without a sample just
    // 1, so two allocators that fail alike do not pass as equal.
    ASSERT_GT(expected.size(), 25u);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i], expected[i]) << "line " << i;
    }
}

// Every buffer aligned as asked with its prefix in front, none overlapping another,
// each as large as granted.
TEST(MemAllocator, BuffersAreAlignedWithTheirPrefixAndApart) {
    // The expected size is size plus prefix rounded up to the alignment, less the prefix. For 100
    // bytes, alignment 16 and prefix 8: 108 rounds up to 112, which leaves 104. For 1 byte,
    // alignment 8 and prefix 3: 4 rounds up to 8, which leaves 5.
    struct Case {
        long count;
        long size;
        long align;
        long prefix;
        long granted;
    } cases[] = {{3, 100, 1, 0, 100},       {3, 100, 16, 8, 104},         {2, 4096, 4096, 0, 4096},
                 {2, 10, 65536, 16, 65520}, {4, 4147200, 16, 0, 4147200}, {1, 1, 8, 3, 5}};
    for (const Case& c : cases) {
        ComPtr<IMemAllocator> allocator;
        ASSERT_EQ(CMemAllocator::Create(&allocator), S_OK);
        ALLOCATOR_PROPERTIES wanted{c.count, c.size, c.align, c.prefix};
        ALLOCATOR_PROPERTIES granted{};
        ASSERT_EQ(allocator->SetProperties(&wanted, &granted), S_OK) << c.size;
        EXPECT_EQ(granted.cbBuffer, c.granted) << c.size;
        EXPECT_EQ(granted.cBuffers, c.count);
        ASSERT_EQ(allocator->Commit(), S_OK);
        std::vector<ComPtr<IMediaSample>> samples(static_cast<size_t>(c.count));
        std::vector<BYTE*> buffers;
        for (auto& sample : samples) {
            // The vector keeps each sample, so all buffers are out together, and AM_GBF_NOWAIT
            // turns a missing buffer into a failure where a plain call would hang.
            ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
            BYTE* buffer = nullptr;
            ASSERT_EQ(sample->GetPointer(&buffer), S_OK);
            // The alignment holds for the data pointer; the prefix lies in front of it and need
            // not be aligned.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % static_cast<uintptr_t>(c.align), 0u);
            EXPECT_EQ(sample->GetSize(), c.granted);
            // Writes the prefix and the whole granted size, so the memory is really used and not
            // just reported.
            std::memset(buffer - c.prefix, 0x5A, static_cast<size_t>(c.prefix + c.granted));
            buffers.push_back(buffer);
        }
        for (size_t i = 0; i < buffers.size(); ++i) {
            for (size_t j = i + 1; j < buffers.size(); ++j) {
                const auto a = reinterpret_cast<uintptr_t>(buffers[i]);
                const auto b = reinterpret_cast<uintptr_t>(buffers[j]);
                const auto span = static_cast<uintptr_t>(c.prefix + c.granted);
                // Each buffer takes up the bytes from its pointer less the prefix to its pointer
                // plus the granted size. Two are apart when their pointers differ by at least
                // prefix plus granted; with 8 and 104, a distance of exactly 112 is enough.
                EXPECT_TRUE(
                    a + static_cast<uintptr_t>(c.granted) + static_cast<uintptr_t>(c.prefix) <= b ||
                    b + span <= a)
                    << "buffers " << i << " and " << j;
            }
        }
    }
}

// The order of the steps matters, since each refusal depends on the state that the earlier calls
// left behind.
TEST(MemAllocator, RefusesWhatItCannotDo) {
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(CMemAllocator::Create(&allocator), S_OK);
    ALLOCATOR_PROPERTIES granted{};
    // Zero, not a power of two, a power of two above the 65536 accepted in the layout test, and
    // negative.
    for (long align : {0L, 3L, 131072L, -4L}) {
        ALLOCATOR_PROPERTIES wanted{1, 64, align, 0};
        EXPECT_EQ(allocator->SetProperties(&wanted, &granted), VFW_E_BADALIGN) << align;
    }
    ALLOCATOR_PROPERTIES negative{-1, 64, 1, 0};
    EXPECT_EQ(allocator->SetProperties(&negative, &granted), E_INVALIDARG);
    // The refused requests above must not have stored anything, so the allocator still counts as
    // having no size.
    EXPECT_EQ(allocator->Commit(), VFW_E_SIZENOTSET);
    ComPtr<IMediaSample> sample;
    EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    ALLOCATOR_PROPERTIES wanted{1, 64, 1, 0};
    ASSERT_EQ(allocator->SetProperties(&wanted, &granted), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    EXPECT_EQ(allocator->SetProperties(&wanted, &granted), VFW_E_ALREADY_COMMITTED);
    EXPECT_EQ(allocator->GetBuffer(nullptr, nullptr, nullptr, 0), E_POINTER);
    // Takes the only buffer, so the next request finds none free. That one must not wait: this
    // thread holds the buffer, and nobody else could give it back.
    ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    ComPtr<IMediaSample> none;
    EXPECT_EQ(allocator->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
    EXPECT_FALSE(none);
    EXPECT_EQ(allocator->ReleaseBuffer(nullptr), E_POINTER);
}

// A caller waiting for a buffer gets the one another thread gives back, and a decommit
// sends every waiter away with VFW_E_NOT_COMMITTED.
TEST(MemAllocator, WaitersGetReturnedBuffersOrTheDecommit) {
    // With a single buffer, holding one sample is enough to make the next caller wait.
    ComPtr<IMemAllocator> allocator = Ours(1, 64);
    ASSERT_TRUE(allocator);
    ComPtr<IMediaSample> held;
    ASSERT_EQ(allocator->GetBuffer(&held, nullptr, nullptr, 0), S_OK);
    IMediaSample* heldPointer = held.Get();
    // E_PENDING stands for "GetBuffer has not returned yet".
    std::atomic<HRESULT> answer{E_PENDING};
    // Needs no atomic, as it is read only after the join. It is compared as an address and not
    // dereferenced, since the waiter has released its sample by then.
    IMediaSample* got = nullptr;
    std::thread waiter([&] {
        ComPtr<IMediaSample> sample;
        answer = allocator->GetBuffer(&sample, nullptr, nullptr, 0);
        got = sample.Get();
    });
    // Gives the waiter time to block. If the thread starts late the test still passes, because it
    // then finds the buffer already free.
    Sleep(50);
    EXPECT_EQ(answer.load(), E_PENDING);
    held.Reset();
    waiter.join();
    EXPECT_EQ(answer.load(), S_OK);
    EXPECT_EQ(got, heldPointer);

    // Takes the buffer again, so the three new threads find nothing free.
    ASSERT_EQ(allocator->GetBuffer(&held, nullptr, nullptr, 0), S_OK);
    std::vector<std::thread> waiters;
    std::atomic<int> sentAway{0};
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            ComPtr<IMediaSample> sample;
            if (allocator->GetBuffer(&sample, nullptr, nullptr, 0) == VFW_E_NOT_COMMITTED) {
                ++sentAway;
            }
        });
    }
    Sleep(50);
    // The buffer is still held here, so the decommit alone must wake the waiters; one left asleep
    // would hang the joins. A thread that reaches GetBuffer only after this point gets the same
    // answer.
    EXPECT_EQ(allocator->Decommit(), S_OK);
    for (auto& thread : waiters) {
        thread.join();
    }
    EXPECT_EQ(sentAway.load(), 3);
}

// A decommit with a sample out keeps that sample's memory until it comes back; the
// allocator cannot change its properties meanwhile, and commits again afterwards.
TEST(MemAllocator, DecommitWaitsForSamplesOutAndCommitsAgain) {
    ComPtr<IMemAllocator> allocator = Ours(2, 4096);
    ASSERT_TRUE(allocator);
    ComPtr<IMediaSample> out;
    ASSERT_EQ(allocator->GetBuffer(&out, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(allocator->Decommit(), S_OK);
    BYTE* buffer = nullptr;
    ASSERT_EQ(out->GetPointer(&buffer), S_OK);
    // Writes the full buffer after the decommit, which would go wrong if its memory had already
    // been freed.
    std::memset(buffer, 0x11, 4096);
    ALLOCATOR_PROPERTIES wanted{3, 1024, 1, 0};
    ALLOCATOR_PROPERTIES granted{};
    EXPECT_EQ(allocator->SetProperties(&wanted, &granted), VFW_E_BUFFERS_OUTSTANDING);
    // The last sample coming back completes the decommit, so the request refused just above now
    // succeeds unchanged.
    out.Reset();
    ASSERT_EQ(allocator->SetProperties(&wanted, &granted), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    // Three samples of 1024 bytes show that the new properties replaced the old two of 4096.
    std::vector<ComPtr<IMediaSample>> samples(3);
    for (auto& sample : samples) {
        ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
        EXPECT_EQ(sample->GetSize(), 1024);
    }
    // A commit before the samples come back keeps them valid.
    ASSERT_EQ(allocator->Decommit(), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    ASSERT_EQ(samples[0]->GetPointer(&buffer), S_OK);
    std::memset(buffer, 0x22, 1024);
}

// Samples out keep their allocator: released first, the allocator goes with the last
// sample, and the module counts no object left.
TEST(MemAllocator, TheLastSampleBackTakesTheAllocatorWithIt) {
    // Compared as a difference, because other objects in the module may be alive when the test
    // starts.
    const LONG before = GetModuleObjectCount();
    ComPtr<IMediaSample> sample;
    {
        // Scoped so that the test's only pointer to the allocator is gone before the count is
        // read.
        ComPtr<IMemAllocator> allocator = Ours(2, 64);
        ASSERT_TRUE(allocator);
        ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
        EXPECT_EQ(allocator->Decommit(), S_OK);
    }
    // One object stays counted although no allocator pointer is left, because the sample keeps it
    // alive.
    EXPECT_EQ(GetModuleObjectCount(), before + 1);
    BYTE* buffer = nullptr;
    ASSERT_EQ(sample->GetPointer(&buffer), S_OK);
    std::memset(buffer, 0x33, 64);
    sample.Reset();
    EXPECT_EQ(GetModuleObjectCount(), before);
}

// Many threads taking and giving back the same few buffers: no buffer is ever out
// twice at once.
TEST(MemAllocator, ConcurrentTakersNeverShareABuffer) {
    constexpr long kBuffers = 3;
    ComPtr<IMemAllocator> allocator = Ours(kBuffers, 16);
    ASSERT_TRUE(allocator);
    // How many threads hold each buffer at the moment, by its index in `buffers`.
    std::atomic<int> owners[kBuffers] = {};
    std::vector<BYTE*> buffers;
    {
        // Holding all samples at once makes the noted addresses distinct. The scope then gives
        // them back, so the threads start with every buffer free. `buffers` is not changed after
        // that and can be read without a lock.
        std::vector<ComPtr<IMediaSample>> all(kBuffers);
        for (auto& sample : all) {
            ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
            BYTE* buffer = nullptr;
            sample->GetPointer(&buffer);
            buffers.push_back(buffer);
        }
    }
    // Also set when GetBuffer fails, so a failing taker makes the test fail as well.
    std::atomic<bool> shared{false};
    std::vector<std::thread> threads;
    // Six threads for three buffers, so takers regularly have to wait for a return.
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                ComPtr<IMediaSample> sample;
                if (allocator->GetBuffer(&sample, nullptr, nullptr, 0) != S_OK) {
                    shared = true;
                    return;
                }
                BYTE* buffer = nullptr;
                sample->GetPointer(&buffer);
                for (long b = 0; b < kBuffers; ++b) {
                    // fetch_add returns the value before the addition: 0 for a sole holder, 1 if
                    // another thread has the same buffer. The address is compared first, so only
                    // the matching counter goes up.
                    if (buffers[static_cast<size_t>(b)] == buffer && owners[b].fetch_add(1) != 0) {
                        shared = true;
                    }
                }
                // The count has to drop before the sample is released at the end of the iteration;
                // the other way round, the next taker could see a stale 1 and report sharing that
                // did not happen.
                for (long b = 0; b < kBuffers; ++b) {
                    if (buffers[static_cast<size_t>(b)] == buffer) {
                        owners[b].fetch_sub(1);
                    }
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(shared.load());
}

} // namespace
