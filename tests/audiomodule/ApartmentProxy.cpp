/*
 * Checks a rate control across COM apartments: a worker thread creates the object in the
 * multithreaded apartment and marshals its interface into a stream, and the calling thread
 * unmarshals it and makes its calls through the proxy. Two promises keep the order: one hands over
 * the stream, or null on failure, the other holds the worker's object and apartment in place until
 * the caller has finished. The calling thread must have COM initialized beforehand.
 */
#include "audiomodule/ApartmentProxy.h"

#include <oleauto.h>
#include <wrl/client.h>

#include <future>
#include <thread>

#include "common/Guids.h"
#include "platform/ResultMacros.h"

using Microsoft::WRL::ComPtr;

namespace {

// Reads the "Rate" property by name through the interface's own IDispatch members.
HRESULT ReadRateByName(IQMVDynRateCtrl* control, double* rate) {
    wchar_t name[] = L"Rate";
    LPOLESTR names[] = {name};
    DISPID id = DISPID_UNKNOWN;
    RETURN_IF_FAILED(control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    DISPPARAMS none = {};
    VARIANT result;
    VariantInit(&result);
    RETURN_IF_FAILED(control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                     &result, nullptr, nullptr));
    // After a successful in-place conversion dblVal is the valid member, whatever type the
    // property came back as.
    const HRESULT hr = VariantChangeType(&result, &result, 0, VT_R8);
    *rate = result.dblVal;
    VariantClear(&result);
    return hr;
}

HRESULT UseProxy(IStream* marshalled, double rate, ProxiedRate* answer) {
    ComPtr<IQMVDynRateCtrl> proxy;
    // This call consumes the stream, so the caller must not release it.
    RETURN_IF_FAILED(CoGetInterfaceAndReleaseStream(marshalled, IID_PPV_ARGS(&proxy)));
    RETURN_IF_FAILED(proxy->put_Rate(rate));
    RETURN_IF_FAILED(proxy->get_Rate(&answer->rate));
    return ReadRateByName(proxy.Get(), &answer->dispatchRate);
}

} // namespace

ProxiedRate PutRateThroughProxy(REFCLSID clsid, double rate) {
    std::promise<IStream*> marshalled;
    std::promise<void> done;
    std::future<void> doneSignal = done.get_future();
    HRESULT workerResult = S_OK;
    std::thread worker([&] {
        IStream* stream = nullptr;
        workerResult = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(workerResult)) {
            ComPtr<IQMVDynRateCtrl> control;
            workerResult =
                CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&control));
            if (SUCCEEDED(workerResult)) {
                workerResult = CoMarshalInterThreadInterfaceInStream(IID_IQMVDynRateCtrl,
                                                                     control.Get(), &stream);
            }
            marshalled.set_value(stream);
            // The filter and the apartment stay until this thread's caller is done with them.
            doneSignal.wait();
            // Released by hand because the ComPtr's own destructor would run only after
            // CoUninitialize has closed the apartment.
            control.Reset();
            CoUninitialize();
        } else {
            // The caller blocks on this promise, so a failed start must set it too.
            marshalled.set_value(nullptr);
        }
    });
    ProxiedRate answer;
    IStream* stream = marshalled.get_future().get();
    // The worker writes its result before it sets the promise, so reading it here is no race.
    answer.hr = stream != nullptr ? UseProxy(stream, rate, &answer) : workerResult;
    done.set_value();
    worker.join();
    if (SUCCEEDED(answer.hr) && FAILED(workerResult)) {
        answer.hr = workerResult;
    }
    return answer;
}
