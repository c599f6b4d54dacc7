#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

// A message box as a person reads it.
struct ShownMessageBox {
    std::string caption;
    std::string text;
    std::vector<std::string> buttons; // visible ones, in window order
    bool owned;                       // shown with an owner window
};

// Runs the action on this thread while a watcher thread reads every message box the
// thread shows and presses its OK button; answers the boxes in the order they came.
std::vector<ShownMessageBox> CloseMessageBoxesDuring(const std::function<void()>& action);

// Text of a window, read the way a person would see it.
std::string WindowText(HWND window);
