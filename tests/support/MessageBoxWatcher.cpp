/*
 * Lets a test run code that shows modal message boxes without anyone to press a button. While the
 * action runs on the calling thread, a second thread polls that thread's windows, records each new
 * box and posts an OK to it. The watcher alone writes the result list, and the list is returned
 * only after the watcher has been joined.
 */
#include "support/MessageBoxWatcher.h"

#include <atomic>
#include <set>
#include <thread>

std::string WindowText(HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

namespace {

struct BoxSearch {
    std::set<HWND> seen;
    HWND found = nullptr;
};

std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// A message box: a dialog with an "OK" button.
bool IsMessageBox(HWND window) {
    // A box that isn't visible yet is not marked as seen, so a later poll can still pick it up.
    if (ClassOf(window) != "#32770" || !IsWindowVisible(window)) {
        return false;
    }
    HWND ok = GetDlgItem(window, IDOK);
    return ok != nullptr && WindowText(ok) == "OK";
}

BOOL CALLBACK FindNewBox(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<BoxSearch*>(parameter);
    if (search->seen.count(window) == 0 && IsMessageBox(window)) {
        search->found = window;
        // Stops the enumeration at the first new box; others are left for the next round.
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK ReadBoxControl(HWND child, LPARAM parameter) {
    auto* shown = reinterpret_cast<ShownMessageBox*>(parameter);
    const std::string kind = ClassOf(child);
    const std::string text = WindowText(child);
    if (kind == "Static") {
        shown->text += text;
    } else if (kind == "Button" && IsWindowVisible(child)) {
        shown->buttons.push_back(text);
    }
    return TRUE;
}

} // namespace

std::vector<ShownMessageBox> CloseMessageBoxesDuring(const std::function<void()>& action) {
    std::vector<ShownMessageBox> boxes;
    std::atomic<bool> done(false);
    // Taken before the watcher starts, since inside the lambda the call would return the watcher's
    // own id.
    const DWORD threadId = GetCurrentThreadId();
    std::thread watcher([&] {
        BoxSearch search;
        while (!done) {
            search.found = nullptr;
            EnumThreadWindows(threadId, FindNewBox, reinterpret_cast<LPARAM>(&search));
            if (search.found == nullptr) {
                Sleep(10);
                continue;
            }
            HWND box = search.found;
            search.seen.insert(box);
            ShownMessageBox shown;
            shown.caption = WindowText(box);
            shown.owned = GetWindow(box, GW_OWNER) != nullptr;
            EnumChildWindows(box, ReadBoxControl, reinterpret_cast<LPARAM>(&shown));
            boxes.push_back(shown);
            // Posted, so the watcher doesn't wait for the handler. The loop below then waits for
            // the window to be destroyed before it looks for the next box.
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            while (IsWindow(box)) {
                Sleep(10);
            }
        }
    });
    action();
    done = true;
    watcher.join();
    return boxes;
}
