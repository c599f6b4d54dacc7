#include "persist/StreamPersistence.h"

#include <cstring>
#include <vector>

#include "persist/AnsiText.h"
#include "persist/HRFailedException.h"

namespace {

const DWORD kUtf16StringMarker = 0xFFFFFFFF;
// Strings of this many UTF-16 units or more are refused in both directions.
const DWORD kStringUnitLimit = 0x40000000;

// Reads exactly count bytes in pieces, so that a corrupt stored length costs no more memory
// than the stream really delivers. A stream that ends early gives E_FAIL.
HRESULT ReadExactly(IStream* stream, ULONG count, std::vector<BYTE>* bytes) {
    BYTE chunk[4096];
    bytes->clear();
    while (bytes->size() < count) {
        const ULONG wanted = static_cast<ULONG>(
            count - bytes->size() < sizeof(chunk) ? count - bytes->size() : sizeof(chunk));
        ULONG got = 0;
        const HRESULT hr = stream->Read(chunk, wanted, &got);
        if (FAILED(hr)) {
            return hr;
        }
        bytes->insert(bytes->end(), chunk, chunk + (got < wanted ? got : wanted));
        if (got < wanted) {
            return E_FAIL;
        }
    }
    return S_OK;
}

// Reads one 32-bit word; S_FALSE when the stream has ended before it.
HRESULT ReadWord(IStream* stream, DWORD* word) {
    ULONG got = 0;
    const HRESULT hr = stream->Read(word, sizeof(*word), &got);
    if (FAILED(hr)) {
        return hr;
    }
    if (got == 0) {
        return S_FALSE;
    }
    return got == sizeof(*word) ? S_OK : E_FAIL;
}

} // namespace

HRESULT CQKStreamPersistence::Write(const void* data, LONG size, const char*, PersistKind kind,
                                    DWORD) {
    if (kind == PERSIST_STRING) {
        return GuardedCall([&] { return WriteString(static_cast<const char*>(data)); });
    }
    if (size < 0) {
        return E_INVALIDARG;
    }
    return m_stream->Write(data, static_cast<ULONG>(size), nullptr);
}

HRESULT CQKStreamPersistence::Read(void* data, LONG size, const char*, PersistKind kind, DWORD) {
    if (kind == PERSIST_STRING) {
        return GuardedCall([&] { return ReadString(static_cast<char*>(data), size); });
    }
    if (size < 0) {
        return E_INVALIDARG;
    }
    // A stream that ends early is not an error: the rest of the value keeps what it held.
    return m_stream->Read(data, static_cast<ULONG>(size), nullptr);
}

HRESULT CQKStreamPersistence::WriteString(const char* text) {
    const std::wstring wide = AnsiToWide(text);
    if (wide.size() >= kStringUnitLimit) {
        return E_FAIL;
    }
    const DWORD header[2] = {kUtf16StringMarker, static_cast<DWORD>(wide.size())};
    HRESULT hr = m_stream->Write(&header[0], sizeof(DWORD), nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    hr = m_stream->Write(&header[1], sizeof(DWORD), nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    return m_stream->Write(wide.data(), static_cast<ULONG>(wide.size() * sizeof(wchar_t)), nullptr);
}

// The caller's buffer of size bytes receives the text and its terminator only when both fit;
// otherwise nothing is written and the result is E_FAIL.
HRESULT CQKStreamPersistence::ReadString(char* data, LONG size) {
    if (data == nullptr) {
        return E_POINTER;
    }
    DWORD word = 0;
    HRESULT hr = ReadWord(m_stream.Get(), &word);
    if (hr != S_OK) {
        return hr; // a failure, or the stream ended before the string: the target is kept
    }
    std::vector<BYTE> bytes;
    std::string text;
    if (word == kUtf16StringMarker) {
        DWORD units = 0;
        hr = ReadWord(m_stream.Get(), &units);
        if (FAILED(hr)) {
            return hr;
        }
        if (hr != S_OK || units >= kStringUnitLimit) {
            return E_FAIL;
        }
        hr = ReadExactly(m_stream.Get(), units * sizeof(wchar_t), &bytes);
        if (FAILED(hr)) {
            return hr;
        }
        std::wstring wide(units, L'\0');
        memcpy(&wide[0], bytes.data(), bytes.size());
        text = WideToAnsi(wide);
    } else {
        // The older form: a byte count and 8-bit text.
        if (size < 1 || word > static_cast<DWORD>(size - 1)) {
            return E_FAIL;
        }
        hr = ReadExactly(m_stream.Get(), word, &bytes);
        if (FAILED(hr)) {
            return hr;
        }
        text.assign(bytes.begin(), bytes.end());
    }
    if (size < 1 || text.size() > static_cast<size_t>(size - 1)) {
        return E_FAIL;
    }
    memcpy(data, text.c_str(), text.size() + 1);
    return S_OK;
}
