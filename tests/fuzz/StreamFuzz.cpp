#include <windows.h>
#include <objidl.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "filter/DynRateCtrl.h"
#include "persist/PersistTestSupport.h"
#include "persist/PersistenceImpl.h"
#include "support/GuardedTaskMemory.h"
#include "support/RateChain.h"

using Microsoft::WRL::ComPtr;

namespace {

// The filter's settings in its own stream data: the version text, then the 10-byte form.
constexpr size_t kVersionBytes = 24;
constexpr size_t kSettingsBytes = 10;
constexpr size_t kPersistBytes = kVersionBytes + kSettingsBytes;

// A stream over fixed bytes that can end early (short: reads stop at `limit` bytes with
// S_OK, writes are cut at `limit` and report the short count) or fail (reads and writes
// past `limit` fail with a medium error).
class CLimitedStream : public IStream {
public:
    enum class Mode { Short, Failing };
    CLimitedStream(std::vector<BYTE> bytes, size_t limit, Mode mode)
        : m_bytes(std::move(bytes)), m_limit(limit), m_mode(mode) {}
    virtual ~CLimitedStream() = default;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&m_refs));
    }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG refs = InterlockedDecrement(&m_refs);
        if (refs == 0) {
            delete this;
        }
        return static_cast<ULONG>(refs);
    }

    STDMETHODIMP Read(void* data, ULONG size, ULONG* done) override {
        const size_t end = std::min(m_bytes.size(), m_limit);
        if (m_mode == Mode::Failing && m_position + size > end) {
            if (done != nullptr) {
                *done = 0;
            }
            return STG_E_READFAULT;
        }
        const size_t count = m_position < end ? std::min<size_t>(size, end - m_position) : 0;
        if (count != 0) {
            std::memcpy(data, &m_bytes[m_position], count);
        }
        m_position += count;
        if (done != nullptr) {
            *done = static_cast<ULONG>(count);
        }
        return S_OK;
    }
    STDMETHODIMP Write(const void* data, ULONG size, ULONG* done) override {
        if (m_mode == Mode::Failing && m_position + size > m_limit) {
            if (done != nullptr) {
                *done = 0;
            }
            return STG_E_MEDIUMFULL;
        }
        const size_t count =
            m_position < m_limit ? std::min<size_t>(size, m_limit - m_position) : 0;
        const BYTE* bytes = static_cast<const BYTE*>(data);
        m_bytes.resize(std::max(m_bytes.size(), m_position + count));
        std::copy(bytes, bytes + count, m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position));
        m_position += count;
        if (done != nullptr) {
            *done = static_cast<ULONG>(count);
        }
        return S_OK;
    }
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        LONGLONG base = 0;
        if (origin == STREAM_SEEK_CUR) {
            base = static_cast<LONGLONG>(m_position);
        } else if (origin == STREAM_SEEK_END) {
            base = static_cast<LONGLONG>(m_bytes.size());
        }
        const LONGLONG target = base + move.QuadPart;
        if (target < 0) {
            return STG_E_INVALIDFUNCTION;
        }
        m_position = static_cast<size_t>(target);
        if (position != nullptr) {
            position->QuadPart = m_position;
        }
        return S_OK;
    }
    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG* stat, DWORD) override {
        std::memset(stat, 0, sizeof(*stat));
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = m_bytes.size();
        return S_OK;
    }
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

    const std::vector<BYTE>& Bytes() const { return m_bytes; }

private:
    volatile LONG m_refs = 1;
    std::vector<BYTE> m_bytes;
    size_t m_limit;
    Mode m_mode;
    size_t m_position = 0;
};

// A loaded rate as the filter stores it: within 0.01 to 10, not a number as 1.0.
double StoredRate(double rate) {
    if (std::isnan(rate)) {
        return 1.0;
    }
    return rate < 0.01 ? 0.01 : (rate > 10.0 ? 10.0 : rate);
}

// Saved settings are the loaded ones as stored: the flag by the setter's rule (any non-zero
// value enables), the rate bits kept when in range, else the clamped rate.
void ExpectStoredSettings(const std::vector<BYTE>& loaded, const std::vector<BYTE>& saved) {
    ASSERT_EQ(kSettingsBytes, saved.size());
    short loadedFlag = 0;
    short savedFlag = 0;
    double loadedRate = 0;
    double savedRate = 0;
    std::memcpy(&loadedFlag, loaded.data(), sizeof(loadedFlag));
    std::memcpy(&savedFlag, saved.data(), sizeof(savedFlag));
    std::memcpy(&loadedRate, loaded.data() + 2, sizeof(loadedRate));
    std::memcpy(&savedRate, saved.data() + 2, sizeof(savedRate));
    EXPECT_EQ(loadedFlag != 0 ? VARIANT_TRUE : VARIANT_FALSE, savedFlag);
    if (StoredRate(loadedRate) == loadedRate) {
        EXPECT_EQ(std::vector<BYTE>(loaded.begin() + 2, loaded.end()),
                  std::vector<BYTE>(saved.begin() + 2, saved.end()));
    } else {
        EXPECT_EQ(StoredRate(loadedRate), savedRate) << "loaded rate " << loadedRate;
    }
}

// Valid stream data of the filter: the version text and the settings.
std::vector<BYTE> PersistData(const std::vector<BYTE>& settings) {
    std::vector<BYTE> data;
    for (char c : std::string("00000000000 ")) {
        data.push_back(static_cast<BYTE>(c));
        data.push_back(0);
    }
    data.insert(data.end(), settings.begin(), settings.end());
    return data;
}

// The settings of a filter as its own stream save writes them.
std::vector<BYTE> SavedSettings(IPersistStream* persist) {
    ComPtr<IStream> stream = StreamWithBytes({});
    if (!stream || FAILED(persist->Save(stream.Get(), FALSE))) {
        return {};
    }
    const std::vector<BYTE> bytes = StreamBytes(stream.Get());
    if (bytes.size() != kPersistBytes) {
        return bytes;
    }
    return std::vector<BYTE>(bytes.begin() + kVersionBytes, bytes.end());
}

TEST(FuzzTarget, DISABLED_StreamForm) {
    InstallCrashReport();
    ComPtr<IBaseFilter> filter = NewRateControlFilter();
    ASSERT_TRUE(filter);
    ComPtr<IPersistStream> persist;
    ASSERT_HRESULT_SUCCEEDED(filter.As(&persist));
    const int cases = FuzzCases(2000);
    int refused = 0;
    int ran = 0;
    for (int i = 0; i < cases; ++i) {
        ++ran;
        const uint64_t seed = FuzzSeed(3, i);
        FuzzCaseScope scope("stream form", seed);
        FuzzRandom random(seed);
        const std::vector<BYTE> settings = random.Bytes(kSettingsBytes);
        std::vector<BYTE> data = PersistData(settings);
        const size_t limit = random.OneIn(2) ? data.size() : random.Below(kPersistBytes);
        const auto mode =
            random.OneIn(2) ? CLimitedStream::Mode::Short : CLimitedStream::Mode::Failing;
        // Loading: everything there loads and saves back as stored; a stream that ends
        // exactly between two values loads what is there; anything else less fails.
        ComPtr<IStream> in;
        in.Attach(new CLimitedStream(data, limit, mode));
        const HRESULT loaded = persist->Load(in.Get());
        const bool endsBetweenValues = mode == CLimitedStream::Mode::Short &&
                                       (limit == kVersionBytes || limit == kVersionBytes + 2);
        if (limit >= data.size()) {
            EXPECT_EQ(S_OK, loaded);
            ExpectStoredSettings(settings, SavedSettings(persist.Get()));
        } else if (endsBetweenValues) {
            EXPECT_EQ(S_OK, loaded) << "loaded " << limit << " of " << data.size() << " bytes";
        } else {
            EXPECT_TRUE(FAILED(loaded))
                << "loaded " << limit << " of " << data.size() << " bytes ("
                << (mode == CLimitedStream::Mode::Short ? "short stream" : "failing stream")
                << ") with 0x" << std::hex << loaded;
            ++refused;
        }
        // Saving: a medium that takes less than everything fails the save.
        const size_t room = random.OneIn(2) ? kPersistBytes : random.Below(kPersistBytes);
        ComPtr<IStream> out;
        auto* outStream = new CLimitedStream({}, room, mode);
        out.Attach(outStream);
        const HRESULT saved = persist->Save(out.Get(), FALSE);
        if (room >= kPersistBytes) {
            EXPECT_EQ(S_OK, saved);
        } else {
            EXPECT_TRUE(FAILED(saved)) << "saved into " << room << " of " << kPersistBytes
                                       << " bytes with 0x" << std::hex << saved;
        }
        if (FailureCount() >= kFailuresShown) {
            break;
        }
    }
    ReportCases("stream form", ran, refused);
}

// The caller's memory holds the 10-byte form and nothing more: any bytes load, save back
// the same, and nothing is read or written past them.
TEST(FuzzTarget, DISABLED_MemoryForm) {
    InstallCrashReport();
    ComPtr<IBaseFilter> filter = NewRateControlFilter();
    ASSERT_TRUE(filter);
    ComPtr<IQMMCommon> common;
    ASSERT_HRESULT_SUCCEEDED(filter.As(&common));
    LONG size = 0;
    ASSERT_EQ(S_OK, common->WriteToMemory(nullptr, &size));
    ASSERT_EQ(static_cast<LONG>(kSettingsBytes), size);
    const int cases = FuzzCases(2000);
    int ran = 0;
    for (int i = 0; i < cases; ++i) {
        ++ran;
        const uint64_t seed = FuzzSeed(4, i);
        FuzzCaseScope scope("memory form", seed);
        FuzzRandom random(seed);
        const std::vector<BYTE> settings = random.Bytes(kSettingsBytes);
        GuardedBlock in(kSettingsBytes);
        std::memcpy(in.Data(), settings.data(), kSettingsBytes);
        EXPECT_EQ(S_OK, common->LoadFromMemory(in.Data()));
        GuardedBlock out(kSettingsBytes);
        size = 0;
        EXPECT_EQ(S_OK, common->WriteToMemory(out.Data(), &size));
        EXPECT_EQ(static_cast<LONG>(kSettingsBytes), size);
        ExpectStoredSettings(settings, std::vector<BYTE>(out.Data(), out.Data() + kSettingsBytes));
        if (FailureCount() >= kFailuresShown) {
            break;
        }
    }
    ReportCases("memory form", ran, 0);
}

// Through IDispatch the buffer of LoadFromMemory and WriteToMemory can arrive as one byte
// (a scalar by reference, or by value): the call must fail, without touching memory
// past that byte.
TEST(FuzzTarget, DISABLED_DispatchMemory) {
    InstallCrashReport();
    ComPtr<IBaseFilter> filter = NewRateControlFilter();
    ASSERT_TRUE(filter);
    ComPtr<IQMMCommon> common;
    ASSERT_HRESULT_SUCCEEDED(filter.As(&common));
    int cases = 0;
    for (const wchar_t* method : {L"LoadFromMemory", L"WriteToMemory"}) {
        for (const VARTYPE type : {static_cast<VARTYPE>(VT_UI1 | VT_BYREF),
                                   static_cast<VARTYPE>(VT_UI1), static_cast<VARTYPE>(VT_I4)}) {
            SetCurrentCase(std::string("dispatch memory, vt ") + std::to_string(type));
            SCOPED_TRACE(testing::Message() << "method " << (method[0] == L'L' ? "Load" : "Write")
                                            << "FromMemory/ToMemory, argument vt " << type);
            ++cases;
            DISPID id = 0;
            LPOLESTR name = const_cast<LPOLESTR>(method);
            ASSERT_EQ(S_OK, common->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
            GuardedBlock byte(1);
            byte.Data()[0] = 0x5A;
            VARIANT argument;
            VariantInit(&argument);
            V_VT(&argument) = type;
            if (type == (VT_UI1 | VT_BYREF)) {
                V_UI1REF(&argument) = byte.Data();
            } else if (type == VT_UI1) {
                V_UI1(&argument) = 0x5A;
            } else {
                V_I4(&argument) = 0x5A;
            }
            DISPPARAMS parameters = {&argument, nullptr, 1, 0};
            VARIANT result;
            VariantInit(&result);
            EXCEPINFO exception = {};
            UINT badArgument = 0;
            const HRESULT hr = common->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                              &parameters, &result, &exception, &badArgument);
            EXPECT_TRUE(FAILED(hr)) << "succeeded with 0x" << std::hex << hr;
            VariantClear(&result);
            SysFreeString(exception.bstrSource);
            SysFreeString(exception.bstrDescription);
            SysFreeString(exception.bstrHelpFile);
        }
    }
    ReportCases("dispatch memory", cases, cases);
}

} // namespace
