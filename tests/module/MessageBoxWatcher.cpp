/*
 * Lets a test run code that shows message boxes without a person there to close them. The action
 * runs on the calling thread while a second thread polls that thread's windows, records each box
 * and clicks OK. An event tells the watcher that the action is over.
 */
#include "MessageBoxWatcher.h"

#include <thread>

namespace {

std::string WindowText(HWND window) {
    char text[2048] = {};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

std::string ClassName(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof(name));
    return name;
}

// A visible dialog with an OK button: what MessageBox shows.
BOOL CALLBACK FindMessageBox(HWND window, LPARAM found) {
    if (ClassName(window) == "#32770" && IsWindowVisible(window) &&
        GetDlgItem(window, IDOK) != nullptr) {
        *reinterpret_cast<HWND*>(found) = window;
        // Stops the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectStaticText(HWND child, LPARAM text) {
    if (ClassName(child) == "Static") {
        *reinterpret_cast<std::string*>(text) += WindowText(child);
    }
    return TRUE;
}

} // namespace

std::vector<SeenMessageBox> PressOkOnMessageBoxesDuring(const std::function<void()>& action) {
    std::vector<SeenMessageBox> boxes;
    // Taken here because inside the lambda it would be the watcher's own id.
    const DWORD threadId = GetCurrentThreadId();
    // Manual reset keeps the event set for both wait loops.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread watcher([&] {
        // Looks again every few milliseconds until the action has returned.
        while (WaitForSingleObject(done, 5) == WAIT_TIMEOUT) {
            HWND box = nullptr;
            EnumThreadWindows(threadId, FindMessageBox, reinterpret_cast<LPARAM>(&box));
            if (box == nullptr) {
                continue;
            }
            SeenMessageBox seen;
            seen.caption = WindowText(box);
            EnumChildWindows(box, CollectStaticText, reinterpret_cast<LPARAM>(&seen.text));
            boxes.push_back(seen);
            SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
            // Waits for the box to vanish, so that it isn't recorded twice.
            while (IsWindow(box) && WaitForSingleObject(done, 5) == WAIT_TIMEOUT) {
            }
        }
    });
    action();
    SetEvent(done);
    // The watcher uses these locals by reference, so it must end before they are read or closed.
    watcher.join();
    CloseHandle(done);
    return boxes;
}
