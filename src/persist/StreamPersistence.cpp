#include "persist/StreamPersistence.h"

#include <cstring>
#include <vector>

#include "platform/ComBoundary.h"
#include "platform/ResultMacros.h"
#include "platform/TextConversion.h"

namespace {

const DWORD kUtf16StringMarker = 0xFFFFFFFF;
// Strings of this many UTF-16 units or more are refused in both directions.
const DWORD kStringUnitLimit = 0x40000000;

// Reads until count bytes have arrived or the stream ends, since a stream may deliver
// fewer bytes per call than asked; *got tells how many arrived.
HRESULT ReadFully(IStream* stream, void* data, ULONG count, ULONG* got) {
    BYTE* target = static_cast<BYTE*>(data);
    *got = 0;
    while (*got < count) {
        ULONG piece = 0;
        RETURN_IF_FAILED(stream->Read(target + *got, count - *got, &piece));
        if (piece == 0) {
            break;
        }
        *got += piece < count - *got ? piece : count - *got;
    }
    return S_OK;
}

// Reads one value of count bytes into data only when it is complete: S_FALSE (data kept)
// when the stream has ended before it, STG_E_READFAULT when it ends inside it.
HRESULT ReadWhole(IStream* stream, void* data, ULONG count) {
    std::vector<BYTE> value(count);
    ULONG got = 0;
    RETURN_IF_FAILED(ReadFully(stream, value.data(), count, &got));
    if (got == 0 && count != 0) {
        return S_FALSE;
    }
    if (got < count) {
        return STG_E_READFAULT;
    }
    if (count != 0) {
        memcpy(data, value.data(), count);
    }
    return S_OK;
}

// Reads exactly count bytes in pieces, so that a corrupt stored length costs no more memory
// than the stream really delivers. A stream that ends early gives E_FAIL.
HRESULT ReadExactly(IStream* stream, ULONG count, std::vector<BYTE>* bytes) {
    BYTE chunk[4096];
    bytes->clear();
    while (bytes->size() < count) {
        const ULONG wanted = static_cast<ULONG>(
            count - bytes->size() < sizeof(chunk) ? count - bytes->size() : sizeof(chunk));
        ULONG got = 0;
        RETURN_IF_FAILED(ReadFully(stream, chunk, wanted, &got));
        bytes->insert(bytes->end(), chunk, chunk + got);
        if (got < wanted) {
            return E_FAIL;
        }
    }
    return S_OK;
}

// Reads one 32-bit word of a string; S_FALSE when the stream has ended before it.
HRESULT ReadWord(IStream* stream, DWORD* word) {
    const HRESULT hr = ReadWhole(stream, word, sizeof(*word));
    return hr == STG_E_READFAULT ? E_FAIL : hr;
}

// Writes all count bytes; a stream that takes fewer is full.
HRESULT WriteAll(IStream* stream, const void* data, ULONG count) {
    ULONG written = 0;
    RETURN_IF_FAILED(stream->Write(data, count, &written));
    return written == count ? S_OK : STG_E_MEDIUMFULL;
}

} // namespace

HRESULT CQKStreamPersistence::Write(const void* data, LONG size, const char*, PersistKind kind,
                                    DWORD) {
    if (kind == PERSIST_STRING) {
        return CallAtComBoundary([&] { return WriteString(static_cast<const char*>(data)); });
    }
    if (size < 0) {
        return E_INVALIDARG;
    }
    return WriteAll(m_stream.Get(), data, static_cast<ULONG>(size));
}

HRESULT CQKStreamPersistence::Read(void* data, LONG size, const char*, PersistKind kind, DWORD) {
    if (kind == PERSIST_STRING) {
        return CallAtComBoundary([&] { return ReadString(static_cast<char*>(data), size); });
    }
    if (size < 0) {
        return E_INVALIDARG;
    }
    // A stream that ends between values keeps the targets of the rest; one that ends
    // inside a value is a fault and stores nothing of it.
    const HRESULT hr = ReadWhole(m_stream.Get(), data, static_cast<ULONG>(size));
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CQKStreamPersistence::WriteString(const char* text) {
    const std::wstring wide = AnsiToWideOrThrow(text);
    if (wide.size() >= kStringUnitLimit) {
        return E_FAIL;
    }
    const DWORD header[2] = {kUtf16StringMarker, static_cast<DWORD>(wide.size())};
    RETURN_IF_FAILED(WriteAll(m_stream.Get(), &header[0], sizeof(DWORD)));
    RETURN_IF_FAILED(WriteAll(m_stream.Get(), &header[1], sizeof(DWORD)));
    const size_t bytes = wide.size() * sizeof(wchar_t);
    return WriteAll(m_stream.Get(), wide.data(), static_cast<ULONG>(bytes));
}

// The caller's buffer of size bytes receives the text and its terminator only when both fit;
// otherwise nothing is written and the result is E_FAIL.
HRESULT CQKStreamPersistence::ReadString(char* data, LONG size) {
    RETURN_HR_IF_NULL(E_POINTER, data);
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
        RETURN_IF_FAILED(ReadExactly(m_stream.Get(), units * sizeof(wchar_t), &bytes));
        std::wstring wide(units, L'\0');
        memcpy(&wide[0], bytes.data(), bytes.size());
        text = WideToAnsiOrThrow(wide);
    } else {
        // The older form: a byte count and 8-bit text.
        if (size < 1 || word > static_cast<DWORD>(size - 1)) {
            return E_FAIL;
        }
        RETURN_IF_FAILED(ReadExactly(m_stream.Get(), word, &bytes));
        text.assign(bytes.begin(), bytes.end());
    }
    if (size < 1 || text.size() > static_cast<size_t>(size - 1)) {
        return E_FAIL;
    }
    memcpy(data, text.c_str(), text.size() + 1);
    return S_OK;
}
