/*
 * Fixes the saved form and the state rules of CPersistStream using small COM objects that derive
 * from it. Save writes a version field of twelve UTF-16 characters and then lets the owner append
 * its data; Load checks that field before the owner may read. The tests save to memory streams,
 * compare raw bytes, and rewind before loading, since writing and reading share one stream
 * position. The dirty flag is cleared by a successful Load or by a successful Save that asks for
 * it.
 */
#include <objbase.h>
#include <vfwmsgs.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <cstring>
#include <string>
#include <vector>

#include "baseclasses/PersistStream.h"
#include "baseclasses/Unknown.h"

using Microsoft::WRL::ComPtr;

namespace {

// {5C7E2E43-7A1B-4C2D-9E51-0E3F8B6A1D27}
constexpr GUID kOwnerClassId = {
    0x5c7e2e43, 0x7a1b, 0x4c2d, {0x9e, 0x51, 0x0e, 0x3f, 0x8b, 0x6a, 0x1d, 0x27}};

// A settings owner the way a filter is one: its own COM identity, IPersistStream from the base,
// one 32-bit value after the version field.
class SettingsOwner : public CUnknown, public CPersistStream {
public:
    // version is what Save puts in the version field. A failing writeResult makes the owner's
    // write fail without needing a broken stream.
    explicit SettingsOwner(DWORD version = 0, HRESULT writeResult = S_OK)
        : CUnknown("settings owner", nullptr), CPersistStream(nullptr, nullptr), m_version(version),
          m_writeResult(writeResult) {}

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IPersistStream || riid == IID_IPersist) {
            // Both base classes lead to IUnknown, so the cast picks the IPersistStream side. It
            // serves IPersist as well because IPersistStream derives from it.
            return GetInterface(static_cast<IPersistStream*>(this), ppv);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    DWORD value = 0;
    // Lets a test see whether Load got as far as the owner's data.
    int readCalls = 0;
    // The version found in the stream by Load, which is independent of m_version, the one written
    // by Save.
    DWORD LoadedVersion() const { return GetFileVersion(); }

protected:
    HRESULT GetPersistClassID(CLSID* clsid) override {
        *clsid = kOwnerClassId;
        return S_OK;
    }
    HRESULT WriteToStream(IStream* stream) override {
        if (FAILED(m_writeResult)) {
            return m_writeResult;
        }
        // The value goes out in memory order, low byte first on this platform: 0x04030201 becomes
        // 01 02 03 04.
        return stream->Write(&value, sizeof(value), nullptr);
    }
    HRESULT ReadFromStream(IStream* stream) override {
        ++readCalls;
        return stream->Read(&value, sizeof(value), nullptr);
    }
    // Counts the owner's bytes only; the base adds the size of the version field itself.
    int SizeMax() override { return sizeof(value); }
    DWORD GetSoftwareVersion() override { return m_version; }

private:
    DWORD m_version;
    HRESULT m_writeResult;
};

// An owner that adds nothing to the base.
class BareOwner : public CUnknown, public CPersistStream {
public:
    BareOwner() : CUnknown("bare owner", nullptr), CPersistStream(nullptr, nullptr) {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IPersistStream) {
            return GetInterface(static_cast<IPersistStream*>(this), ppv);
        }
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

protected:
    HRESULT GetPersistClassID(CLSID* clsid) override {
        *clsid = kOwnerClassId;
        return S_OK;
    }
};

// A new owner has no reference yet, and this query adds the first. The returned pointer is then
// the only thing keeping the object alive, so a raw owner pointer is valid just as long as it. In
// a call such as PersistOf(new BareOwner)->Save(...), the temporary lasts until the statement
// ends.
template <typename Owner> ComPtr<IPersistStream> PersistOf(Owner* owner) {
    ComPtr<IPersistStream> persist;
    owner->NonDelegatingQueryInterface(IID_IPersistStream,
                                       reinterpret_cast<void**>(persist.GetAddressOf()));
    return persist;
}

ComPtr<IStream> NewStream() {
    ComPtr<IStream> stream;
    // TRUE ties the memory to the stream, which frees it on its last release.
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    return stream;
}

ComPtr<IStream> StreamWith(const void* data, size_t size) {
    ComPtr<IStream> stream = NewStream();
    EXPECT_EQ(stream->Write(data, static_cast<ULONG>(size), nullptr), S_OK);
    // Writing leaves the position at the end; without the rewind a Load would find nothing to
    // read.
    EXPECT_EQ(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), S_OK);
    return stream;
}

// Every byte written to the stream.
std::vector<BYTE> BytesOf(IStream* stream) {
    HGLOBAL memory = nullptr;
    EXPECT_EQ(GetHGlobalFromStream(stream, &memory), S_OK);
    STATSTG stat{};
    // The length comes from the stream because the memory block behind it can be larger than what
    // was written. The bytes are copied out before the block is unlocked.
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    const BYTE* data = static_cast<const BYTE*>(GlobalLock(memory));
    std::vector<BYTE> bytes(data, data + stat.cbSize.QuadPart);
    GlobalUnlock(memory);
    return bytes;
}

std::vector<BYTE> Utf16Bytes(const wchar_t* text) {
    const BYTE* begin = reinterpret_cast<const BYTE*>(text);
    // The terminating null is left out. A wchar_t has two bytes here, so twelve characters give 24
    // bytes.
    return std::vector<BYTE>(begin, begin + wcslen(text) * sizeof(wchar_t));
}

} // namespace

TEST(PersistStream, VersionFieldIsTwelveUtf16Characters) {
    struct Case {
        DWORD version;
        const wchar_t* field;
    };
    // The field is eleven digits padded with zeros and then a space. The largest signed 32-bit
    // value has ten digits and so keeps one leading zero.
    const Case cases[] = {
        {0, L"00000000000 "},
        {7, L"00000000007 "},
        {2147483647, L"02147483647 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        auto* owner = new SettingsOwner(c.version);
        owner->value = 0x04030201;
        ComPtr<IPersistStream> persist = PersistOf(owner);
        ComPtr<IStream> stream = NewStream();
        ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);

        std::vector<BYTE> expected = Utf16Bytes(c.field);
        ASSERT_EQ(expected.size(), 24u);
        for (BYTE b : {BYTE{0x01}, BYTE{0x02}, BYTE{0x03}, BYTE{0x04}}) {
            expected.push_back(b);
        }
        EXPECT_EQ(BytesOf(stream.Get()), expected);
    }
}

TEST(PersistStream, SizeMaxIsTheVersionFieldPlusTheOwnersData) {
    ULARGE_INTEGER size{};
    ASSERT_EQ(PersistOf(new BareOwner)->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, 24u);
    ASSERT_EQ(PersistOf(new SettingsOwner)->GetSizeMax(&size), S_OK);
    // 24 bytes for the version field plus 4 for the DWORD.
    EXPECT_EQ(size.QuadPart, 28u);

    // A bare owner's saved form is exactly the version field.
    ComPtr<IStream> stream = NewStream();
    ASSERT_EQ(PersistOf(new BareOwner)->Save(stream.Get(), TRUE), S_OK);
    EXPECT_EQ(BytesOf(stream.Get()), Utf16Bytes(L"00000000000 "));
}

TEST(PersistStream, RoundTripRestoresValueAndVersion) {
    auto* saved = new SettingsOwner(3);
    saved->value = 0x12345678;
    ComPtr<IPersistStream> savedPersist = PersistOf(saved);
    ComPtr<IStream> stream = NewStream();
    ASSERT_EQ(savedPersist->Save(stream.Get(), TRUE), S_OK);
    ASSERT_EQ(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr), S_OK);

    // Its own version is 0, so the 3 expected below can only have come from the stream.
    auto* loaded = new SettingsOwner;
    ComPtr<IPersistStream> loadedPersist = PersistOf(loaded);
    // Set on purpose before loading, so that the final check shows Load clearing the flag.
    loaded->SetDirty(TRUE);
    ASSERT_EQ(loadedPersist->Load(stream.Get()), S_OK);
    EXPECT_EQ(loaded->value, 0x12345678u);
    EXPECT_EQ(loaded->LoadedVersion(), 3u);
    EXPECT_EQ(loadedPersist->IsDirty(), S_FALSE);
}

TEST(PersistStream, DirtyFlagFollowsSetDirtyAndSave) {
    auto* owner = new SettingsOwner;
    ComPtr<IPersistStream> persist = PersistOf(owner);
    // IsDirty answers S_OK for dirty and S_FALSE for unchanged. Both are success codes, so the
    // exact value has to be compared.
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    owner->SetDirty(TRUE);
    EXPECT_EQ(persist->IsDirty(), S_OK);
    // FALSE saves a copy and leaves the flag alone; only the save with TRUE counts as storing the
    // settings.
    ASSERT_EQ(persist->Save(NewStream().Get(), FALSE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_OK);
    ASSERT_EQ(persist->Save(NewStream().Get(), TRUE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
}

TEST(PersistStream, AFailedWriteKeepsTheSettingsDirty) {
    auto* owner = new SettingsOwner(0, STG_E_MEDIUMFULL);
    ComPtr<IPersistStream> persist = PersistOf(owner);
    owner->SetDirty(TRUE);
    // Clearing was requested, but the flag may only fall once the data is written; otherwise the
    // unsaved change would be forgotten.
    EXPECT_EQ(persist->Save(NewStream().Get(), TRUE), STG_E_MEDIUMFULL);
    EXPECT_EQ(persist->IsDirty(), S_OK);
}

TEST(PersistStream, ABadVersionFieldIsRefusedBeforeTheOwnerReads) {
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        HRESULT expected;
    };
    const std::vector<BYTE> good = Utf16Bytes(L"00000000000 ");
    // Two kinds of damage give two codes. Fewer than 24 bytes is a read fault: ten bytes hold just
    // five characters. A complete field of the wrong form is an invalid version: an x as the
    // eleventh character, or a twelfth digit in place of the space.
    const Case cases[] = {
        {"empty stream", {}, STG_E_READFAULT},
        {"cut short", std::vector<BYTE>(good.begin(), good.begin() + 10), STG_E_READFAULT},
        {"letters", Utf16Bytes(L"0000000000x "), VFW_E_INVALID_FILE_VERSION},
        {"no space", Utf16Bytes(L"000000000000"), VFW_E_INVALID_FILE_VERSION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* owner = new SettingsOwner;
        ComPtr<IPersistStream> persist = PersistOf(owner);
        ComPtr<IStream> stream = StreamWith(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(persist->Load(stream.Get()), c.expected);
        // The owner must not touch its settings when the field is bad, so its read is never
        // called.
        EXPECT_EQ(owner->readCalls, 0);
    }
}

TEST(PersistStream, ClassIdAndIdentityAreTheOwners) {
    auto* owner = new SettingsOwner;
    ComPtr<IPersistStream> persist = PersistOf(owner);
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, kOwnerClassId);
    EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);

    ComPtr<IUnknown> identity;
    ASSERT_EQ(persist.As(&identity), S_OK);
    // By COM's identity rule, asking any interface for IUnknown must give the same pointer, even
    // though persist points to a different base of the object.
    EXPECT_EQ(identity.Get(), owner->GetOwner());
}

TEST(PersistStream, NullArgumentsAreRefused) {
    ComPtr<IPersistStream> persist = PersistOf(new SettingsOwner);
    EXPECT_EQ(persist->Load(nullptr), E_POINTER);
    EXPECT_EQ(persist->Save(nullptr, TRUE), E_POINTER);
    EXPECT_EQ(persist->GetSizeMax(nullptr), E_POINTER);
}
