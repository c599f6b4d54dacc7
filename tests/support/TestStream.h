#pragma once
#include <windows.h>
#include <objidl.h>
#include <wrl/client.h>

#include <climits>
#include <cstdint>
#include <vector>

// A memory stream that ends or fails where the test says. Reads hand out at most
// `bytesPerRead` bytes each. Past `limit` bytes, a Short stream stops: reads and writes take
// what is left and answer S_OK with the count (legal IStream behaviour); a Failing one
// refuses a read or write that would pass the limit with STG_E_READFAULT or STG_E_MEDIUMFULL.
class CTestStream : public IStream {
public:
    enum class Mode { Short, Failing };
    struct Limits {
        size_t limit = SIZE_MAX;
        Mode mode = Mode::Short;
        ULONG bytesPerRead = ULONG_MAX;
    };

    // A stream holding `bytes`, positioned at the start.
    static Microsoft::WRL::ComPtr<CTestStream> Make(std::vector<BYTE> bytes, Limits limits);

    // Everything the stream holds, whatever its position.
    const std::vector<BYTE>& Bytes() const { return m_bytes; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Read(void* data, ULONG size, ULONG* done) override;
    STDMETHODIMP Write(const void* data, ULONG size, ULONG* done) override;
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    STDMETHODIMP SetSize(ULARGE_INTEGER size) override;
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override;
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

private:
    CTestStream(std::vector<BYTE> bytes, Limits limits)
        : m_bytes(std::move(bytes)), m_limits(limits) {}
    virtual ~CTestStream() = default;

    volatile LONG m_refs = 0;
    std::vector<BYTE> m_bytes;
    Limits m_limits;
    size_t m_position = 0;
};
