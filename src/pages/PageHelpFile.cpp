#include "pages/PageHelpFile.h"

#include <algorithm>
#include <cstring>

#include "pages/PageText.h"
#include "platform/ComBoundary.h"
#include "platform/TextConversion.h"

namespace {

const size_t MaxHelpNameLength = 260;

// Characters the frame's help file name goes without.
const char* const HelpFileUnsafeCharacters = " \"()*-/:<>?\\|";

// The frame gets room for a full path in the help file string.
const size_t MinHelpFileBytes = MAX_PATH * sizeof(wchar_t);

HRESULT CopyHelpFile(const std::string& helpName, LPOLESTR* helpFile) {
    const std::wstring wide = AnsiToWideOrThrow(PageHelpFileName(helpName).c_str());
    const size_t bytes = std::max((wide.size() + 1) * sizeof(wchar_t), MinHelpFileBytes);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memset(copy, 0, bytes);
    std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    *helpFile = copy;
    return S_OK;
}

} // namespace

std::string PageHelpFileName(const std::string& helpName) {
    if (helpName.size() > MaxHelpNameLength) {
        return std::string();
    }
    return RemoveCharacters(helpName, HelpFileUnsafeCharacters) + ".htm";
}

HRESULT SetPageHelpInfo(const std::string& helpName, PROPPAGEINFO* info) noexcept {
    LPOLESTR helpFile = nullptr;
    const HRESULT hr = CallAtComBoundary([&] { return CopyHelpFile(helpName, &helpFile); });
    if (FAILED(hr)) {
        // The caller gets a failure and cannot be expected to free the title, so it is released
        // here and cleared to leave no dangling pointer.
        CoTaskMemFree(info->pszTitle);
        info->pszTitle = nullptr;
        return hr;
    }
    info->pszHelpFile = helpFile;
    info->pszDocString = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}
