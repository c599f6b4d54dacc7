#include "pages/FilterDisplayName.h"

#include <wrl/client.h>

#include "common/Guids.h"
#include "common/MakerInfo.h"
#include "platform/AdoptReference.h"
#include "platform/Bstr.h"
#include "platform/TextConversion.h"

using Microsoft::WRL::ComPtr;

namespace {

bool OwnName(IBaseFilter* filter, std::string* name) {
    ComPtr<IQMAVBase> base;
    if (FAILED(filter->QueryInterface(IID_PPV_ARGS(&base)))) {
        return false;
    }
    CBstr text;
    if (FAILED(base->GetFilterName(text.Receive()))) {
        return false;
    }
    *name = WideToAnsiOrEmpty(text.Get());
    return true;
}

bool RegisteredClassName(IBaseFilter* filter, std::string* name) {
    CLSID clsid;
    if (FAILED(filter->GetClassID(&clsid))) {
        return false;
    }
    wchar_t clsidText[40];
    if (StringFromGUID2(clsid, clsidText, 40) == 0) {
        return false;
    }
    const std::wstring keyName = std::wstring(L"CLSID\\") + clsidText;
    wchar_t value[MAX_PATH] = {};
    LONG size = sizeof value;
    if (RegQueryValueW(HKEY_CLASSES_ROOT, keyName.c_str(), value, &size) != ERROR_SUCCESS) {
        return false;
    }
    *name = WideToAnsiOrEmpty(value);
    return true;
}

bool NameInGraph(IBaseFilter* filter, std::string* name) {
    FILTER_INFO info = {};
    if (FAILED(filter->QueryFilterInfo(&info))) {
        return false;
    }
    // The answer holds a reference on the graph.
    const ComPtr<IFilterGraph> graph = AdoptReference(info.pGraph);
    if (info.achName[0] == L'\0') {
        return false;
    }
    *name = WideToAnsiOrEmpty(info.achName);
    return true;
}

} // namespace

bool GetFilterDisplayName(IBaseFilter* filter, std::string* name) {
    if (filter != nullptr &&
        (OwnName(filter, name) || RegisteredClassName(filter, name) || NameInGraph(filter, name))) {
        return true;
    }
    *name = QMV_COMPONENT_NAME;
    return false;
}
