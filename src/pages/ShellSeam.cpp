#include "pages/ShellSeam.h"

#include <shellapi.h>
#include <string>

namespace {

// HtmlHelpA's signature and its command that displays a topic.
typedef HWND(WINAPI* HtmlHelpAProc)(HWND owner, LPCSTR file, UINT command, DWORD_PTR data);
const UINT HtmlHelpDisplayTopic = 0;

const char* const HtmlHelpServerKey =
    "CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32";

// The HTML Help control's library: the registered in-process server, else the usual file.
std::string HtmlHelpLibraryPath() {
    char path[MAX_PATH] = {};
    LONG size = sizeof path;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, HtmlHelpServerKey, path, &size) == ERROR_SUCCESS &&
        path[0] != '\0') {
        return path;
    }
    return "hhctrl.ocx";
}

class SystemShellSeam : public ShellSeam {
public:
    INT_PTR OpenDocument(const char* path) override {
        return reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", path, "", "", SW_SHOW));
    }

    void ShowHtmlHelpTopic(const char* topic) override {
        const HtmlHelpAProc htmlHelp = HtmlHelpEntry();
        if (htmlHelp != nullptr) {
            htmlHelp(GetDesktopWindow(), topic, HtmlHelpDisplayTopic, 0);
        }
    }

private:
    // Loaded on first use and kept for the process; a failed load is not retried.
    // Only the property frame's window thread gets here.
    HtmlHelpAProc HtmlHelpEntry() {
        if (!m_loadTried) {
            m_loadTried = true;
            HMODULE library = LoadLibraryA(HtmlHelpLibraryPath().c_str());
            if (library != nullptr) {
                // Through the generic function type, the accepted way to retype an entry.
                m_htmlHelp = reinterpret_cast<HtmlHelpAProc>(
                    reinterpret_cast<void (*)()>(GetProcAddress(library, "HtmlHelpA")));
            }
        }
        return m_htmlHelp;
    }

    bool m_loadTried = false;
    HtmlHelpAProc m_htmlHelp = nullptr;
};

SystemShellSeam g_systemSeam;
ShellSeam* g_seam = &g_systemSeam;

} // namespace

ShellSeam& CurrentShellSeam() {
    return *g_seam;
}

void SetShellSeam(ShellSeam* seam) {
    g_seam = seam != nullptr ? seam : &g_systemSeam;
}
