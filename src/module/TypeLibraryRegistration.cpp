/*
 * Registers a type library with the system and removes that registration again. Both module-level
 * functions start from the module's own path, and both can end in Q_RegisterTypeLibrary, since
 * unregistering hands the entry to another module's file when FindTypeLibraryPeer finds one. A
 * failed load or registration is traced and, if asked for, shown to the user, but the caller gets
 * that step's HRESULT whatever becomes of the message.
 */
#include "module/TypeLibraryRegistration.h"

#include <oleauto.h>
#include <wrl/client.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "baseclasses/ModuleInstance.h"
#include "diag/ResultCodes.h"
#include "diag/Trace.h"
#include "module/TypeLibraryPeer.h"
#include "platform/ComBoundary.h"
#include "platform/ResultMacros.h"
#include "platform/TextConversion.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr char kErrorCaption[] = "Error";
constexpr char kLoadFailedText[] = "Failed %s to register type library: %s";
constexpr char kRegisterFailedText[] = "Failed to register type library: %s";
// The registration message shows at most this many bytes of the path, terminator included.
constexpr size_t kShownPathBytes = MAX_PATH;

#ifdef _WIN64
// Type libraries are registered per platform, so unregistering has to name the one this build
// registers under.
constexpr SYSKIND kModuleSysKind = SYS_WIN64;
#else
constexpr SYSKIND kModuleSysKind = SYS_WIN32;
#endif

// Formats in two passes, the first just to measure. A va_list cannot be walked twice, so the
// measuring pass uses a copy. A formatting error or an empty result gives an empty string.
__attribute__((format(printf, 1, 2))) std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        // One byte more than the text, for the terminator vsnprintf writes; the second resize
        // drops it.
        text.resize(static_cast<size_t>(length) + 1);
        vsnprintf(&text[0], text.size(), format, args);
        text.resize(static_cast<size_t>(length));
    }
    va_end(args);
    return text;
}

// The text cut to fit `bytes` with its terminator, never inside a double-byte character.
std::string FitText(const std::string& text, size_t bytes) {
    // Advances by whole characters and stops while a byte is left for the terminator: with `bytes`
    // at 4, "abcd" is cut to "abc". A lead byte at the very end, without its second byte, is
    // dropped.
    size_t kept = 0;
    while (kept < text.size()) {
        const size_t next = IsDBCSLeadByte(static_cast<BYTE>(text[kept])) ? kept + 2 : kept + 1;
        if (next > text.size() || next >= bytes) {
            break;
        }
        kept = next;
    }
    return text.substr(0, kept);
}

// Tells the user of a failure with the message `text` builds, when messages are on. The
// failure stays the caller's answer: a message that cannot be built is left out.
template <class TText> void ShowError(BOOL showMessages, TText&& text) noexcept {
    if (!showMessages) {
        return;
    }
    // The text is built inside the boundary because converting the path may throw, and this
    // function is noexcept.
    const HRESULT shown = CallAtComBoundary([&] {
        MessageBoxA(nullptr, text().c_str(), kErrorCaption, MB_OK);
        return S_OK;
    });
    static_cast<void>(shown);
}

// This module's file, in a buffer of MAX_PATH characters.
HRESULT GetOwnModulePath(WCHAR* modulePath) {
    const DWORD length = GetModuleFileNameW(GetModuleInstance(), modulePath, MAX_PATH);
    // A path that does not fit is cut and reported with the buffer's full size, so a length of
    // MAX_PATH counts as failure; a cut path must not be registered.
    return length == 0 || length >= MAX_PATH ? E_FAIL : S_OK;
}

} // namespace

HRESULT Q_RegisterTypeLibrary(const WCHAR* path, BOOL showMessages) {
    ComPtr<ITypeLib> library;
    HRESULT hr = LoadTypeLib(path, library.GetAddressOf());
    if (FAILED(hr)) {
        TracePrint("\nQ_RegisterTypeLibrary: LoadTypeLib failed 0x%08x", static_cast<unsigned>(hr));
        ShowError(showMessages, [&] {
            return FormatText(kLoadFailedText, GetResultCodeText(hr),
                              WideToAnsiOrThrow(path).c_str());
        });
        return hr;
    }
    hr = RegisterTypeLib(library.Get(), const_cast<WCHAR*>(path), nullptr);
    if (FAILED(hr)) {
        TracePrint("\nQ_RegisterTypeLibrary: RegisterTypeLib failed 0x%08x",
                   static_cast<unsigned>(hr));
        ShowError(showMessages, [&] {
            return FormatText(kRegisterFailedText,
                              FitText(WideToAnsiOrThrow(path), kShownPathBytes).c_str());
        });
    }
    return hr;
}

HRESULT RegisterModuleTypeLibrary() {
    WCHAR modulePath[MAX_PATH] = {};
    RETURN_IF_FAILED(GetOwnModulePath(modulePath));
    return Q_RegisterTypeLibrary(modulePath, TRUE);
}

HRESULT UnregisterModuleTypeLibrary(const CModuleDescription& module) {
    WCHAR modulePath[MAX_PATH] = {};
    RETURN_IF_FAILED(GetOwnModulePath(modulePath));
    std::wstring peerPath;
    // If the search itself fails, the registration is left as it is, rather than removed from
    // under a module that may still need it.
    RETURN_IF_FAILED(FindTypeLibraryPeer(module, modulePath, &peerPath));
    if (!peerPath.empty()) {
        return Q_RegisterTypeLibrary(peerPath.c_str(), FALSE);
    }
    return UnRegisterTypeLib(*module.typeLibraryId, 1, 0, 0, kModuleSysKind);
}
