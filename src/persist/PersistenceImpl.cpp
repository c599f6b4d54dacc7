/*
 * Moves an owner's values to or from a stream, a memory block, a file, the registry, an INI
 * section or an XML document by running its Serialize over a matching back end. The file, memory
 * and binary registry operations share the stream form: a save collects it in a memory stream and
 * copies it out, a load fills a memory stream, rewinds it and lets the owner read from there. The
 * text media give the owner a back end bound directly to them. Some helpers throw on failure, so
 * they run inside CallAtComBoundary, which each public operation enters after its null checks.
 */
#include "persist/PersistenceImpl.h"

#include <climits>
#include <cstring>

#include "persist/IniFilePersistence.h"
#include "persist/RegReadablePersistence.h"
#include "persist/RegistryRoutines.h"
#include "persist/StreamPersistence.h"
#include "persist/XmlFilePersistence.h"
#include "platform/ComBoundary.h"
#include "platform/ResultMacros.h"
#include "platform/TextConversion.h"
#include "platform/UniqueHandle.h"

using Microsoft::WRL::ComPtr;

namespace {

const ULONG kFileCopyChunk = 1024;

ComPtr<IStream> CreateMemoryStream() {
    ComPtr<IStream> stream;
    // TRUE makes the stream free its memory when the last reference to it goes.
    ThrowIfFailed(CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    return stream;
}

// Needed between filling a stream and reading it: both move the same position, so a stream just
// written would deliver nothing.
void Rewind(IStream* stream) {
    LARGE_INTEGER zero = {};
    ThrowIfFailed(stream->Seek(zero, STREAM_SEEK_SET, nullptr));
}

// Takes the position reached at the end as the length, so a caller that wants to read afterwards
// must rewind.
HRESULT SeekToEnd(IStream* stream, ULONGLONG* length) {
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER end = {};
    const HRESULT hr = stream->Seek(zero, STREAM_SEEK_END, &end);
    *length = SUCCEEDED(hr) ? end.QuadPart : 0;
    return hr;
}

// The calling thread's last error; E_FAIL if the system left none.
HRESULT LastErrorResult() {
    const DWORD error = GetLastError();
    // HRESULT_FROM_WIN32 turns 0 into S_OK, which would report the failure as a success.
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

} // namespace

// The back end arrives with a count of 0; the archive raises it to 1 and its destructor drops it
// to 0, which deletes the back end, also when Serialize throws. Callers must pass a new object and
// not touch it afterwards. Other success codes, such as S_FALSE, come back as S_OK.
HRESULT CQKPersistenceImpl::RunOwner(IQKPersistence* backEnd, ArchiveDirection direction,
                                     IQKSerializable* owner) {
    CQKArchive archive(backEnd, direction, m_version);
    const HRESULT hr = owner->Serialize(&archive);
    // The archive releases the back end on the way out; a file medium writes then.
    return FAILED(hr) ? hr : S_OK;
}

ComPtr<IStream> CQKPersistenceImpl::SaveToNewMemoryStream(IQKSerializable* owner) {
    ComPtr<IStream> stream = CreateMemoryStream();
    // What the owner wrote before any failure is what counts.
    SaveStream(stream.Get(), owner);
    Rewind(stream.Get());
    return stream;
}

// Measures first, then reads everything with one call. That call counts in ULONG, hence the limit,
// and a short read fails rather than passing on a block with a tail of zeros.
HRESULT CQKPersistenceImpl::SaveToBlock(IQKSerializable* owner, std::vector<BYTE>* block) {
    ComPtr<IStream> stream = SaveToNewMemoryStream(owner);
    ULONGLONG length = 0;
    SeekToEnd(stream.Get(), &length); // a failure measures 0
    Rewind(stream.Get());
    if (length > ULONG_MAX) {
        return E_FAIL;
    }
    block->assign(static_cast<size_t>(length), 0);
    ULONG got = 0;
    RETURN_IF_FAILED(stream->Read(block->data(), static_cast<ULONG>(length), &got));
    return got == length ? S_OK : E_FAIL;
}

// The owner reads from a copy of the block. An empty block gives an empty stream, from which reads
// succeed and leave their targets as they are.
HRESULT CQKPersistenceImpl::LoadFromBlock(const BYTE* block, ULONG length, IQKSerializable* owner) {
    ComPtr<IStream> stream = CreateMemoryStream();
    if (length != 0) {
        ThrowIfFailed(stream->Write(block, length, nullptr));
    }
    Rewind(stream.Get());
    return RunOwner(new CQKStreamPersistence(stream.Get()), ARCHIVE_LOAD, owner);
}

// Measures by really saving, so the owner's Serialize runs in the save direction. A 4-byte value
// and the string "abc" give 18: 4 for the value, then a 4-byte marker, a 4-byte length and three
// 2-byte units.
ULONGLONG CQKPersistenceImpl::GetSize(IQKSerializable* owner) {
    if (owner == nullptr) {
        return 0;
    }
    ULONGLONG size = 0;
    const HRESULT hr = CallAtComBoundary([&] {
        ComPtr<IStream> stream = SaveToNewMemoryStream(owner);
        return SeekToEnd(stream.Get(), &size);
    });
    return SUCCEEDED(hr) ? size : 0;
}

// Nothing seeks here: writing starts at the stream's position and leaves it behind the last value,
// so owners saved one after another can be loaded back in the same order.
HRESULT CQKPersistenceImpl::SaveStream(IStream* stream, IQKSerializable* owner) {
    RETURN_HR_IF_NULL(E_POINTER, stream);
    RETURN_HR_IF_NULL(E_POINTER, owner);
    return CallAtComBoundary(
        [&] { return RunOwner(new CQKStreamPersistence(stream), ARCHIVE_SAVE, owner); });
}

HRESULT CQKPersistenceImpl::LoadStream(IStream* stream, IQKSerializable* owner) {
    RETURN_HR_IF_NULL(E_POINTER, stream);
    RETURN_HR_IF_NULL(E_POINTER, owner);
    return CallAtComBoundary(
        [&] { return RunOwner(new CQKStreamPersistence(stream), ARCHIVE_LOAD, owner); });
}

// The copy waits until the whole form is in a block, so a failure leaves the buffer as it was. The
// values must not change between the caller's GetSize and this call: a string one UTF-16 unit
// longer needs 2 more bytes.
HRESULT CQKPersistenceImpl::SaveMemory(BYTE* buffer, IQKSerializable* owner) {
    if (buffer == nullptr) {
        return E_INVALIDARG;
    }
    RETURN_HR_IF_NULL(E_POINTER, owner);
    return CallAtComBoundary([&] {
        std::vector<BYTE> block;
        const HRESULT hr = SaveToBlock(owner, &block);
        if (SUCCEEDED(hr) && !block.empty()) {
            memcpy(buffer, block.data(), block.size());
        }
        return hr;
    });
}

// Runs the owner twice, first in the save direction to measure and then to load. The owner's
// current strings must therefore be as long as those in the buffer.
HRESULT CQKPersistenceImpl::LoadMemory(const BYTE* buffer, IQKSerializable* owner) {
    if (buffer == nullptr) {
        return E_INVALIDARG;
    }
    RETURN_HR_IF_NULL(E_POINTER, owner);
    return CallAtComBoundary([&] {
        // The buffer carries no length: it is what the owner's current values occupy.
        const ULONG length = static_cast<ULONG>(GetSize(owner));
        return LoadFromBlock(buffer, length, owner);
    });
}

HRESULT CQKPersistenceImpl::SaveRegBinary(HKEY root, const char* subkey, const char* valueName,
                                          IQKSerializable* owner) {
    RETURN_HR_IF_NULL(E_POINTER, subkey);
    RETURN_HR_IF_NULL(E_POINTER, owner);
    return CallAtComBoundary([&] {
        std::vector<BYTE> block;
        RETURN_IF_FAILED(SaveToBlock(owner, &block));
        // The cast keeps the whole length, since SaveToBlock refuses more than ULONG_MAX bytes.
        return WriteRegistryBlock(root, subkey, valueName, block.data(),
                                  static_cast<DWORD>(block.size()))
                   ? S_OK
                   : E_FAIL;
    });
}

// Measuring runs the owner in the save direction before any load. A blob of a 4-byte value and
// "abc" has 18 bytes; an owner now holding "abcd" measures 20, so the result is E_FAIL and no
// target is written.
HRESULT CQKPersistenceImpl::LoadRegBinary(HKEY root, const char* subkey, const char* valueName,
                                          IQKSerializable* owner) {
    RETURN_HR_IF_NULL(E_POINTER, subkey);
    RETURN_HR_IF_NULL(E_POINTER, owner);
    return CallAtComBoundary([&] {
        std::vector<BYTE> block;
        if (!ReadRegistryBlob(root, subkey, valueName, &block)) {
            return E_FAIL;
        }
        // A blob is taken only while the owner's values have exactly its length.
        if (block.size() != GetSize(owner)) {
            return E_FAIL;
        }
        return LoadFromBlock(block.data(), static_cast<ULONG>(block.size()), owner);
    });
}

HRESULT CQKPersistenceImpl::SaveFile(const wchar_t* path, IQKSerializable* owner) {
    RETURN_HR_IF_NULL(E_POINTER, owner);
    return CallAtComBoundary([&] {
        // CREATE_ALWAYS empties an existing file here, before the owner runs; a path that cannot
        // be opened ends the save without running it. Share mode 0 keeps other openers out until
        // the copy is done.
        CUniqueFile file(CreateFileA(WideToAnsiOrThrow(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsValid()) {
            return LastErrorResult();
        }
        ComPtr<IStream> stream = SaveToNewMemoryStream(owner);
        BYTE chunk[kFileCopyChunk];
        // A form of 2500 bytes goes out as 1024, 1024 and 452; the next read delivers 0 and ends
        // the loop.
        for (;;) {
            ULONG got = 0;
            if (FAILED(stream->Read(chunk, kFileCopyChunk, &got)) || got == 0) {
                return S_OK;
            }
            DWORD written = 0;
            if (!WriteFile(file.Get(), chunk, got, &written, nullptr)) {
                return LastErrorResult();
            }
            // A call that succeeds with a short count would otherwise lose the rest of the chunk
            // unnoticed.
            if (written != got) {
                return E_FAIL;
            }
        }
    });
}

HRESULT CQKPersistenceImpl::LoadFile(const wchar_t* path, IQKSerializable* owner) {
    RETURN_HR_IF_NULL(E_POINTER, owner);
    return CallAtComBoundary([&] {
        CUniqueFile file(CreateFileA(WideToAnsiOrThrow(path).c_str(), GENERIC_READ, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsValid()) {
            return LastErrorResult();
        }
        // The file is read to its end before the owner runs, so a read error leaves the settings
        // alone. An empty file gives reads that succeed without storing anything.
        ComPtr<IStream> stream = CreateMemoryStream();
        BYTE chunk[kFileCopyChunk];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(file.Get(), chunk, kFileCopyChunk, &got, nullptr)) {
                return LastErrorResult(); // a file read only in part is not loaded
            }
            if (got == 0) {
                break;
            }
            ThrowIfFailed(stream->Write(chunk, got, nullptr));
        }
        Rewind(stream.Get());
        return RunOwner(new CQKStreamPersistence(stream.Get()), ARCHIVE_LOAD, owner);
    });
}

// The back end builds strings from both names, so null must be refused first. It empties the
// section at its first write: an owner that writes nothing leaves the old keys, and a binary value
// is answered with E_NOTIMPL.
HRESULT CQKPersistenceImpl::SaveIni(const char* fileName, const char* sectionName,
                                    IQKSerializable* owner) {
    RETURN_HR_IF_NULL(E_POINTER, fileName);
    RETURN_HR_IF_NULL(E_POINTER, sectionName);
    RETURN_HR_IF_NULL(E_POINTER, owner);
    return CallAtComBoundary([&] {
        return RunOwner(new CQKIniFilePersistence(fileName, sectionName), ARCHIVE_SAVE, owner);
    });
}

// A missing file or section is no error by itself: each key then reads as empty text, and
// CopyStoredText decides what the target gets.
HRESULT CQKPersistenceImpl::LoadIni(const char* fileName, const char* sectionName,
                                    IQKSerializable* owner) {
    RETURN_HR_IF_NULL(E_POINTER, fileName);
    RETURN_HR_IF_NULL(E_POINTER, sectionName);
    RETURN_HR_IF_NULL(E_POINTER, owner);
    return CallAtComBoundary([&] {
        return RunOwner(new CQKIniFilePersistence(fileName, sectionName), ARCHIVE_LOAD, owner);
    });
}

HRESULT CQKPersistenceImpl::SaveXml(const char* fileName, const char* title,
                                    IQKSerializable* owner) {
    RETURN_HR_IF_NULL(E_POINTER, fileName);
    RETURN_HR_IF_NULL(E_POINTER, title);
    RETURN_HR_IF_NULL(E_POINTER, owner);
    return CallAtComBoundary([&] {
        CQKXMLFilePersistence* backEnd = new CQKXMLFilePersistence(fileName, title);
        // The archive holds the back end; the document is written while it still lives, so
        // the write's result is the save's.
        CQKArchive archive(backEnd, ARCHIVE_SAVE, m_version);
        RETURN_IF_FAILED(owner->Serialize(&archive));
        // Reached only when Serialize succeeded, so a failing owner's result is returned and not
        // that of the write.
        return backEnd->Save();
    });
}

// A load has no closing write whose result matters, so RunOwner is enough here.
HRESULT CQKPersistenceImpl::LoadXml(const char* fileName, const char* title,
                                    IQKSerializable* owner) {
    RETURN_HR_IF_NULL(E_POINTER, fileName);
    RETURN_HR_IF_NULL(E_POINTER, title);
    RETURN_HR_IF_NULL(E_POINTER, owner);
    return CallAtComBoundary(
        [&] { return RunOwner(new CQKXMLFilePersistence(fileName, title), ARCHIVE_LOAD, owner); });
}

// Each value reaches the registry as the owner writes it, so a failure part way leaves the earlier
// ones stored, unlike the single write of SaveRegBinary.
HRESULT CQKPersistenceImpl::SaveRegReadable(HKEY root, const char* subkey, IQKSerializable* owner) {
    RETURN_HR_IF_NULL(E_POINTER, subkey);
    RETURN_HR_IF_NULL(E_POINTER, owner);
    return CallAtComBoundary(
        [&] { return RunOwner(new CQKRegReadablePersistence(root, subkey), ARCHIVE_SAVE, owner); });
}

// An absent name reads as E_FAIL, where an INI load sees empty text. Targets filled before the
// failure keep their new values.
HRESULT CQKPersistenceImpl::LoadRegReadable(HKEY root, const char* subkey, IQKSerializable* owner) {
    RETURN_HR_IF_NULL(E_POINTER, subkey);
    RETURN_HR_IF_NULL(E_POINTER, owner);
    return CallAtComBoundary(
        [&] { return RunOwner(new CQKRegReadablePersistence(root, subkey), ARCHIVE_LOAD, owner); });
}
