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
#include "support/TestStream.h"

using Microsoft::WRL::ComPtr;

namespace {

// The filter's settings in its own stream data: the version text, then the 10-byte form.
constexpr size_t kVersionBytes = 24;
// A 2-byte flag and then the 8-byte rate, the layout that ExpectStoredSettings takes apart.
constexpr size_t kSettingsBytes = 10;
constexpr size_t kPersistBytes = kVersionBytes + kSettingsBytes;

// A loaded rate as the filter stores it: within 0.01 to 10, not a number as 1.0.
double StoredRate(double rate) {
    // Must come first: comparisons with a NaN are false, so the clamp below would return it
    // unchanged. Otherwise 0.001 becomes 0.01, 50 becomes 10 and 2.5 stays.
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
    // Writes each character low byte first with a zero after it, as UTF-16 text. Eleven digits and
    // a space make 12 characters, the 24 bytes of kVersionBytes.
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
    // Data of another length is returned whole, so that 30 bytes, for example, fail the size check
    // of ExpectStoredSettings instead of being cut to look right.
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
        const auto mode = random.OneIn(2) ? CTestStream::Mode::Short : CTestStream::Mode::Failing;
        // Loading: everything there loads and saves back as stored; a stream that ends
        // exactly between two values loads what is there; anything else less fails.
        const ComPtr<CTestStream> in = CTestStream::Make(data, {limit, mode});
        const HRESULT loaded = persist->Load(in.Get());
        const bool endsBetweenValues = mode == CTestStream::Mode::Short &&
                                       (limit == kVersionBytes || limit == kVersionBytes + 2);
        if (limit >= data.size()) {
            EXPECT_EQ(S_OK, loaded);
            ExpectStoredSettings(settings, SavedSettings(persist.Get()));
        } else if (endsBetweenValues) {
            EXPECT_EQ(S_OK, loaded) << "loaded " << limit << " of " << data.size() << " bytes";
        } else {
            EXPECT_TRUE(FAILED(loaded))
                << "loaded " << limit << " of " << data.size() << " bytes ("
                << (mode == CTestStream::Mode::Short ? "short stream" : "failing stream")
                << ") with 0x" << std::hex << loaded;
            ++refused;
        }
        // Saving: a medium that takes less than everything fails the save.
        const size_t room = random.OneIn(2) ? kPersistBytes : random.Below(kPersistBytes);
        const ComPtr<CTestStream> out = CTestStream::Make({}, {room, mode});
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
    // A null buffer asks only for the size, which must be the 10 bytes that the loop below
    // allocates.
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
            // There is no seed here: the six cases are fixed, two methods by three argument types,
            // and the crash report names the type.
            SetCurrentCase(std::string("dispatch memory, vt ") + std::to_string(type));
            SCOPED_TRACE(testing::Message() << "method " << (method[0] == L'L' ? "Load" : "Write")
                                            << "FromMemory/ToMemory, argument vt " << type);
            ++cases;
            DISPID id = 0;
            LPOLESTR name = const_cast<LPOLESTR>(method);
            ASSERT_EQ(S_OK, common->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
            // A single byte before the guard page: code that took this pointer for a 10-byte
            // buffer would fault at the second byte.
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
            // Zeroed because Invoke fills it only for an exception; SysFreeString accepts the null
            // strings that are left otherwise.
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
    // A refusal is the expected result of each call, so all of them are reported as refused.
    ReportCases("dispatch memory", cases, cases);
}

} // namespace
