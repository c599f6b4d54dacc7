#pragma once
#include <windows.h>
#include <string>

// Makes F1 work while the focus is on the property frame's own controls: the frame window
// (the page window's parent) gets a window procedure that answers WM_HELP with the help
// lookup for the given name. The first page that installs it keeps its name; later
// installs change nothing until a page removes it.
HRESULT InstallFrameHelpHook(HWND pageWindow, const std::string& helpName);
void RemoveFrameHelpHook(HWND pageWindow);
