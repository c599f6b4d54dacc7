#pragma once
#include <windows.h>
#include <ocidl.h>

#include <string>

// The help file a property page names for a help name: the name without the characters a
// file name goes without, then ".htm"; empty for a name longer than 260 characters.
std::string PageHelpFileName(const std::string& helpName);

// Sets the help part of the page information the base class filled: the help file of the
// name as a new task-memory string, no document string and help context 0. When that fails
// the title is freed and the failure is the answer (E_OUTOFMEMORY when memory runs out).
HRESULT SetPageHelpInfo(const std::string& helpName, PROPPAGEINFO* info) noexcept;
