#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

// A message box as a person sees it.
struct SeenMessageBox {
    std::string caption;
    std::string text;
};

// Runs the action on this thread while a watcher thread waits for each message box the
// thread shows, reads it and presses its OK button. Answers the boxes in the order they came.
std::vector<SeenMessageBox> PressOkOnMessageBoxesDuring(const std::function<void()>& action);
