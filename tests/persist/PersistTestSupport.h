/*
 * Provides what the persistence tests share: owners that serialize through an archive, helpers
 * that move bytes in and out of streams, and scoped names for a file and a registry key. The
 * owners count their Serialize calls, so a test can tell whether an operation ran them. The file
 * and key objects clear their target on construction and again on destruction, but create nothing
 * themselves; writing is left to the test or the code it calls.
 */
#pragma once
#include <windows.h>
#include <objidl.h>
#include <wrl/client.h>

#include <functional>
#include <string>
#include <vector>

#include "persist/PersistenceTypes.h"

// The filter's two settings, serialized as the filter does: defaults first on a load, then
// "Enable" (VT_I2) and "Rate" (VT_R8), stopping at the first failure.
class CTestSettingsOwner : public IQKSerializable {
public:
    CTestSettingsOwner() = default;
    CTestSettingsOwner(VARIANT_BOOL enable, double rate) : Enable(enable), Rate(rate) {}
    virtual ~CTestSettingsOwner() = default;

    HRESULT Serialize(CQKArchive* archive) override {
        // Counted before anything can fail, so failed runs are included.
        ++SerializeCalls;
        IQKPersistence* persistence = archive->Persistence;
        if (archive->Direction == ARCHIVE_LOAD) {
            // Set before the first read, so a value that cannot be read ends up as its default and
            // not as what the object held before.
            Enable = VARIANT_TRUE;
            Rate = 1.0;
            HRESULT hr = persistence->Read(&Enable, sizeof(Enable), "Enable", PERSIST_VALUE, VT_I2);
            if (FAILED(hr)) {
                return hr;
            }
            // The stream form has no names in it, so values must be read in the order they are
            // written: 2 bytes for Enable, then 8 for Rate.
            hr = persistence->Read(&Rate, sizeof(Rate), "Rate", PERSIST_VALUE, VT_R8);
            // A failing read or write takes precedence; the configured result is used only when
            // both values succeeded.
            return FAILED(hr) ? hr : ResultAfterValues;
        }
        HRESULT hr = persistence->Write(&Enable, sizeof(Enable), "Enable", PERSIST_VALUE, VT_I2);
        if (FAILED(hr)) {
            return hr;
        }
        hr = persistence->Write(&Rate, sizeof(Rate), "Rate", PERSIST_VALUE, VT_R8);
        return FAILED(hr) ? hr : ResultAfterValues;
    }

    VARIANT_BOOL Enable = VARIANT_TRUE;
    double Rate = 1.0;
    HRESULT ResultAfterValues = S_OK; // what Serialize answers when both values went well
    int SerializeCalls = 0;
};

// An owner whose Serialize is given by the test.
class CCallbackOwner : public IQKSerializable {
public:
    explicit CCallbackOwner(std::function<HRESULT(CQKArchive*)> body) : m_body(std::move(body)) {}
    virtual ~CCallbackOwner() = default;

    HRESULT Serialize(CQKArchive* archive) override {
        ++SerializeCalls;
        // The body must not be empty, since calling an empty std::function throws.
        return m_body(archive);
    }

    int SerializeCalls = 0;

private:
    // Lambdas that capture by reference are stored as they are, so what they refer to has to
    // outlive the owner.
    std::function<HRESULT(CQKArchive*)> m_body;
};

// A growable memory stream holding the given bytes, positioned at the start.
inline Microsoft::WRL::ComPtr<IStream> StreamWithBytes(const std::vector<BYTE>& bytes) {
    Microsoft::WRL::ComPtr<IStream> stream;
    // TRUE makes the stream free its memory block with its last reference.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) {
        return nullptr;
    }
    // An empty vector may have a null data pointer, so the write is skipped.
    if (!bytes.empty()) {
        stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    }
    const LARGE_INTEGER zero = {};
    // Writing leaves the position behind the last byte, where a reader would find nothing.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

// Everything the stream holds, whatever its position.
inline std::vector<BYTE> StreamBytes(IStream* stream) {
    STATSTG stat = {};
    // Without this flag Stat may allocate a name that the caller would have to free.
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) {
        return {};
    }
    std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
    const LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
    // Trims the vector to what was really read.
    bytes.resize(got);
    return bytes;
}

inline std::vector<BYTE> BytesOf(const void* data, size_t size) {
    const BYTE* bytes = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(bytes, bytes + size);
}

// A path in the prefix's temporary folder, deleted when the object goes.
class CTempFile {
public:
    // The process id keeps test programs running side by side apart; within one process the leaf
    // name has to do that. A leftover file of the same name is removed, so the path starts out
    // unused.
    explicit CTempFile(const std::string& leafName) {
        char folder[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, folder);
        m_path = std::string(folder) + "qmvpersist_" + std::to_string(GetCurrentProcessId()) + "_" +
                 leafName;
        DeleteFileA(m_path.c_str());
    }
    ~CTempFile() { DeleteFileA(m_path.c_str()); }
    // A copy would delete the same file a second time, possibly while the other object still needs
    // it.
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;

    const std::string& Path() const { return m_path; }
    std::wstring WidePath() const { return std::wstring(m_path.begin(), m_path.end()); }

    // A file that cannot be opened and an empty file both give an empty vector.
    std::vector<BYTE> ReadAll() const {
        std::vector<BYTE> bytes;
        HANDLE file = CreateFileA(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return bytes;
        }
        BYTE chunk[4096];
        DWORD got = 0;
        // A successful read of 0 bytes marks the end. A file of 5000 bytes arrives as 4096, then
        // 904, then 0.
        while (ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got != 0) {
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        CloseHandle(file);
        return bytes;
    }

    // Replaces existing content and writes the text without a terminator. A short write counts as
    // failure.
    bool WriteAll(const std::string& text) const {
        HANDLE file = CreateFileA(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return false;
        }
        DWORD written = 0;
        const BOOL ok =
            WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
        return ok && written == text.size();
    }

private:
    std::string m_path;
};

// A test key below HKEY_CURRENT_USER, removed with everything under it when the object goes.
class CTestRegistryKey {
public:
    // Removes a leftover key but does not create one, so Exists is false until something is
    // stored.
    explicit CTestRegistryKey(const std::string& leafName)
        : m_subkey("Software\\QMVPersistTest\\" + leafName + "_" +
                   std::to_string(GetCurrentProcessId())) {
        Delete();
    }
    ~CTestRegistryKey() {
        Delete();
        // RegDeleteKeyA refuses a key that has subkeys, so the shared parent stays while another
        // test key exists below it.
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\QMVPersistTest"); // only when empty
    }
    CTestRegistryKey(const CTestRegistryKey&) = delete;
    CTestRegistryKey& operator=(const CTestRegistryKey&) = delete;

    const char* Subkey() const { return m_subkey.c_str(); }

    bool Exists() const {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, m_subkey.c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS) {
            return false;
        }
        RegCloseKey(key);
        return true;
    }

    // Creates the key if it is missing. The size is in bytes and is stored as given, whatever the
    // type.
    bool SetValue(const char* name, DWORD type, const void* data, DWORD size) const {
        return RegSetKeyValueA(HKEY_CURRENT_USER, m_subkey.c_str(), name, type, data, size) ==
               ERROR_SUCCESS;
    }

    // The value's type and stored bytes; false when it is missing.
    bool GetValue(const char* name, DWORD* type, std::vector<BYTE>* bytes) const {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, m_subkey.c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS) {
            return false;
        }
        DWORD size = 0;
        // The first query passes no buffer and only learns the size; the second one fetches the
        // data.
        LONG status = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
        if (status == ERROR_SUCCESS) {
            bytes->assign(size, 0);
            status = RegQueryValueExA(key, name, nullptr, type, bytes->data(), &size);
            bytes->resize(size);
        }
        RegCloseKey(key);
        return status == ERROR_SUCCESS;
    }

private:
    // Removes the key itself along with its subkeys. A missing key is no problem, as the result is
    // ignored.
    void Delete() const { RegDeleteTreeA(HKEY_CURRENT_USER, m_subkey.c_str()); }

    std::string m_subkey;
};
