#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "TraceTestFiles.h"
#include "diag/Trace.h"
#include "diag/TraceChannel.h"
#include "diag/TraceWriter.h"

namespace {

constexpr DWORD kFileTracing = TRACE_ENABLED | TRACE_TO_FILE;

// Takes over the file handle it is given; closing it ends the hold on the file about 100 ms after
// the thread starts.
DWORD WINAPI CloseAfterAMoment(LPVOID handle) {
    Sleep(100);
    CloseHandle(static_cast<HANDLE>(handle));
    return 0;
}

TEST(TraceFile, NewFileStartsWithMarkAndLineEndsBecomeCrLf) {
    ScopedTraceState state(kFileTracing);
    // A lone CR, a lone LF and a CR LF pair each become one CR LF; the pair is not doubled.
    TracePrint("a\rb\nc\r\nd");
    CloseModuleTraceChannel();
    EXPECT_EQ(ReadFileBytes(kTraceFilePath), std::string(kUtf8Mark) + "a\r\nb\r\nc\r\nd");
}

TEST(TraceFile, EmptyExistingFileGetsTheMark) {
    ScopedTraceState state(kFileTracing);
    // A file that exists but has no bytes is treated like a new one: the mark depends on the size,
    // not on who created the file.
    ASSERT_TRUE(WriteFileBytes(kTraceFilePath, ""));
    TracePrint("x");
    CloseModuleTraceChannel();
    EXPECT_EQ(ReadFileBytes(kTraceFilePath), std::string(kUtf8Mark) + "x");
}

TEST(TraceFile, AppendingToNonEmptyFileAddsNoSecondMark) {
    ScopedTraceState state(kFileTracing);
    // The old content has no mark either, and none is put in: any existing byte is enough to leave
    // the file's start alone.
    ASSERT_TRUE(WriteFileBytes(kTraceFilePath, "old\r\n"));
    TracePrint("\nCDynRateCtrl::GetPages\n");
    CloseModuleTraceChannel();
    EXPECT_EQ(ReadFileBytes(kTraceFilePath), "old\r\n\r\nCDynRateCtrl::GetPages\r\n");
}

TEST(TraceFile, FormatsArgumentsAndWideStrings) {
    ScopedTraceState state(kFileTracing);
    TracePrint("\nCDynPosPassThru::GetCapabilities >> CAPS: %08.8x", 0x1Fu);
    TracePrint("\n                   returning %I64d", -1234567890123LL);
    // In the Microsoft runtime's narrow format strings, %S takes a wide string. The three messages
    // run together in the expected text because TracePrint adds no line end of its own.
    TracePrint("\nname=%S", L"wide");
    CloseModuleTraceChannel();
    EXPECT_EQ(ReadFileBytes(kTraceFilePath),
              std::string(kUtf8Mark) + "\r\nCDynPosPassThru::GetCapabilities >> CAPS: 0000001f" +
                  "\r\n                   returning -1234567890123" + "\r\nname=wide");
}

TEST(TraceFile, LongMessageIsCutAtTheLineBuffer) {
    ScopedTraceState state(kFileTracing);
    const std::string longText(5000, 'q');
    // The first 2047 of the 5000 characters arrive; the rest is dropped, not carried over into a
    // second message.
    TracePrint("%s", longText.c_str());
    CloseModuleTraceChannel();
    EXPECT_EQ(ReadFileBytes(kTraceFilePath), std::string(kUtf8Mark) + std::string(2047, 'q'));
}

TEST(TraceFile, TimerWritesPendingTextWhileTheWriterIsHeld) {
    ScopedTraceState state(kFileTracing);
    TracePrint("tick");
    // The channel stays open during the whole test, so only the timer can bring the text into the
    // file.
    TraceWriter* writer = GetModuleTraceChannel().writer;
    ASSERT_NE(writer, nullptr);
    EXPECT_NE(writer->timer, nullptr);
    const std::string expected = std::string(kUtf8Mark) + "tick";
    // The flush period is half a second; allow a slow machine plenty more.
    for (int i = 0; i < 200 && ReadFileBytes(kTraceFilePath) != expected; ++i) {
        // 200 turns of 50 ms give up after about ten seconds; the comparison below then shows what
        // the file held.
        Sleep(50);
    }
    EXPECT_EQ(ReadFileBytes(kTraceFilePath), expected);
    // A flush must leave the writer in place, since the channel still refers to it.
    EXPECT_EQ(GetModuleTraceChannel().writer, writer);
}

TEST(TraceFile, LinesOfConcurrentThreadsAllArriveWhole) {
    // The thread prefix ends in a colon and a space, which is why the lines searched for below
    // begin with them.
    ScopedTraceState state(kFileTracing | TRACE_THREAD_ID);
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                TracePrint("\nthread %d line %d\n", t, i);
                if (i % 100 == 0) {
                    Sleep(60); // lets the timer flush between appends
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    CloseModuleTraceChannel();
    const std::string text = ReadFileBytes(kTraceFilePath);
    // A single mark shows that the flushes in between appended to the file instead of starting it
    // again.
    EXPECT_EQ(CountOccurrences(text, kUtf8Mark), 1u);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            const std::string line =
                ": thread " + std::to_string(t) + " line " + std::to_string(i) + "\r\n";
            ASSERT_EQ(CountOccurrences(text, line), 1u) << line;
        }
    }
}

TEST(TraceFile, CloseReleasesTheWriterAndTheNextLineAcquiresAgain) {
    ScopedTraceState state(kFileTracing);
    TracePrint("one");
    CloseModuleTraceChannel();
    EXPECT_EQ(GetModuleTraceChannel().writer, nullptr);
    // Closing gives up the mapping along with the writer, so the next TracePrint has to acquire
    // both again. Its text then follows the first without a second mark.
    EXPECT_FALSE(GetModuleTraceChannel().mapping.IsValid());
    TracePrint("two");
    EXPECT_NE(GetModuleTraceChannel().writer, nullptr);
    CloseModuleTraceChannel();
    EXPECT_EQ(ReadFileBytes(kTraceFilePath), std::string(kUtf8Mark) + "onetwo");
}

TEST(TraceFile, ClosedChannelAcquiresNoWriter) {
    ScopedTraceState state(kFileTracing);
    TraceChannel channel;
    // The closed flag has to stop the acquire before it leaves a mapping behind.
    channel.closed = 1;
    EXPECT_EQ(AcquireTraceWriter(channel, kTraceFilePath, kTraceBlockNumber), nullptr);
    EXPECT_FALSE(channel.mapping.IsValid());
}

TEST(TraceFile, ChannelsOfOneProcessMeetInTheNamedBlock) {
    ScopedTraceState state(kFileTracing);
    TraceChannel first;
    TraceChannel second;
    TraceWriter* writer = AcquireTraceWriter(first, kTraceFilePath, kTraceBlockNumber);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(AcquireTraceWriter(second, kTraceFilePath, kTraceBlockNumber), writer);
    // Each acquire adds a reference, even when it finds an existing writer.
    EXPECT_EQ(writer->references, 2);
    // Another number names another block, so another writer.
    TraceChannel other;
    TraceWriter* otherWriter = AcquireTraceWriter(other, kTraceFilePath, kTraceBlockNumber + 1);
    EXPECT_NE(otherWriter, writer);
    CloseTraceChannel(other);
    CloseTraceChannel(first);
    // The pointer may still be read here because the second channel holds a reference. It is not
    // used after that channel closes.
    EXPECT_EQ(writer->references, 1);
    CloseTraceChannel(second);
    // The block was emptied with the last reference: a new acquire makes a fresh writer.
    TraceChannel again;
    TraceWriter* fresh = AcquireTraceWriter(again, kTraceFilePath, kTraceBlockNumber);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->references, 1);
    CloseTraceChannel(again);
}

TEST(TraceFile, BlockNameHoldsProcessNumberAndPathWithSlashes) {
    char name[MAX_PATH];
    ASSERT_TRUE(FormatTraceBlockName(L"c:\\dir\\QORLTrace.txt", 322, name, sizeof(name)));
    char expected[MAX_PATH];
    // The process number is written as eight hex digits, the block number in decimal. Backslashes
    // have to go because Windows does not allow them within the name of a kernel object.
    snprintf(expected, sizeof(expected), "%08X.322.c:/dir/QORLTrace.txt",
             static_cast<unsigned>(GetCurrentProcessId()));
    EXPECT_STREQ(name, expected);
    // Ten bytes cannot hold the name. The call has to report that, since a shortened name could be
    // shared by different paths.
    EXPECT_FALSE(FormatTraceBlockName(L"c:\\QORLTrace.txt", 322, name, 10));
}

TEST(TraceFile, FolderInTheWayRedirectsIntoIt) {
    ScopedTraceState state(kFileTracing);
    // A folder where the file should be: the drive refuses the file under that name.
    ASSERT_TRUE(CreateDirectoryW(kTraceFilePath, nullptr));
    TracePrint("\nredirected\n");
    TraceWriter* writer = GetModuleTraceChannel().writer;
    ASSERT_NE(writer, nullptr);
    CloseModuleTraceChannel();
    EXPECT_EQ(ReadFileBytes(kRedirectedTraceFile), std::string(kUtf8Mark) + "\r\nredirected\r\n");

    // A later writer finds the folder again and writes into the same file.
    TracePrint("again");
    // The earlier redirection is not carried over: a fresh writer starts with it still allowed and
    // meets the folder itself.
    EXPECT_EQ(GetModuleTraceChannel().writer->redirectAllowed, 1);
    CloseModuleTraceChannel();
    EXPECT_EQ(ReadFileBytes(kRedirectedTraceFile),
              std::string(kUtf8Mark) + "\r\nredirected\r\nagain");
}

TEST(TraceFile, FileInsideRedirectedPathIsNotNestedFurther) {
    ScopedTraceState state(kFileTracing);
    ASSERT_TRUE(CreateDirectoryW(kTraceFilePath, nullptr));
    // The redirected name is a folder too: the writer gives up instead of nesting again.
    ASSERT_TRUE(CreateDirectoryW(kRedirectedTraceFile, nullptr));
    TracePrint("lost");
    CloseModuleTraceChannel();
    // The attributes query finds files and folders alike, so its failure shows that nothing was
    // made one level deeper.
    EXPECT_EQ(GetFileAttributesW(L"c:\\QORLTrace.txt\\QORLTrace.txt\\QORLTrace.txt"),
              INVALID_FILE_ATTRIBUTES);
    // RemoveDirectoryW removes only empty folders, so the outer folder cannot go while this one is
    // inside it.
    RemoveDirectoryW(kRedirectedTraceFile);
}

TEST(TraceFile, SharingViolationIsRetriedUntilTheFileIsFree) {
    ScopedTraceState state(kFileTracing);
    // Another writer holds the file without sharing write access for a moment.
    HANDLE held = CreateFileW(kTraceFilePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The thread now owns the handle; the test must not close it as well.
    HANDLE releaser = CreateThread(nullptr, 0, CloseAfterAMoment, held, 0, nullptr);
    ASSERT_NE(releaser, nullptr);
    TracePrint("waited");
    CloseModuleTraceChannel(); // writes while the file is still held
    WaitForSingleObject(releaser, INFINITE);
    CloseHandle(releaser);
    // CREATE_ALWAYS left an empty file behind, so the mark is still due.
    EXPECT_EQ(ReadFileBytes(kTraceFilePath), std::string(kUtf8Mark) + "waited");
}

} // namespace
