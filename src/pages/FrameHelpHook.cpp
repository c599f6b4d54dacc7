/*
 * Subclasses a property frame so that WM_HELP opens the filter's help while other messages go on
 * to the frame's previous procedure. The installer hangs a heap record on the frame as a window
 * property, the window procedure finds it there on every message, and the remover restores the
 * procedure and frees the record.
 */
#include "pages/FrameHelpHook.h"

#include <cstring>
#include <new>

#include "pages/HelpLookup.h"

namespace {

// The record hangs on the frame as a window property, so the frame's own user data stays
// the frame's.
const char* const HookPropertyName = "QMVFrameHelpHook";
const char HookTag[4] = {'Q', 'O', 'R', 'L'};

struct FrameHelpHookRecord {
    char tag[4];
    std::string helpName;
    HWND pageWindow;
    WNDPROC previousProc;
};

FrameHelpHookRecord* HookRecordOf(HWND frame) {
    auto* record = static_cast<FrameHelpHookRecord*>(GetPropA(frame, HookPropertyName));
    // The tag tells a record made here from another value stored under the same property name.
    if (record == nullptr || std::memcmp(record->tag, HookTag, sizeof HookTag) != 0) {
        return nullptr;
    }
    return record;
}

LRESULT CALLBACK FrameHelpProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    FrameHelpHookRecord* record = HookRecordOf(frame);
    if (record == nullptr) {
        return 0;
    }
    if (message == WM_HELP) {
        ShowHelpForFilter(record->helpName);
        return TRUE;
    }
    return CallWindowProcW(record->previousProc, frame, message, wParam, lParam);
}

} // namespace

HRESULT InstallFrameHelpHook(HWND pageWindow, const std::string& helpName) {
    HWND frame = GetParent(pageWindow);
    if (frame == nullptr || HookRecordOf(frame) != nullptr) {
        return S_OK;
    }
    auto* record = new (std::nothrow) FrameHelpHookRecord{{}, helpName, pageWindow, nullptr};
    if (record == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(record->tag, HookTag, sizeof HookTag);
    // The property must be in place before the procedure is swapped, because FrameHelpProc answers
    // 0 to every message when it finds no record.
    if (!SetPropA(frame, HookPropertyName, record)) {
        delete record;
        return E_OUTOFMEMORY;
    }
    record->previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrameHelpProc)));
    return S_OK;
}

void RemoveFrameHelpHook(HWND pageWindow) {
    HWND frame = GetParent(pageWindow);
    FrameHelpHookRecord* record = frame != nullptr ? HookRecordOf(frame) : nullptr;
    if (record == nullptr) {
        return;
    }
    // Reverse order of the installation: the frame stops using FrameHelpProc before its record
    // goes away.
    SetWindowLongPtrW(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(record->previousProc));
    RemovePropA(frame, HookPropertyName);
    delete record;
}
