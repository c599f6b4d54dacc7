#include "pages/HelpLookup.h"

#include <windows.h>
#include <cstdio>
#include <vector>

#include "baseclasses/ModuleInstance.h"
#include "common/MakerInfo.h"
#include "pages/PageText.h"
#include "pages/ShellSeam.h"
#include "platform/UniqueHandle.h"

const char* const HelpPathKeyName = "SOFTWARE\\QORL Technologies, Inc.\\DShow\\Help";
const char* const HelpPathValueName = "Path";

namespace {

const size_t MaxNameLength = 260;
const DWORD MaxHelpPathBytes = 2600;

// Characters that have no place in a help page's file name or address.
const char* const NameUnsafeCharacters = "\\/:*?<>|()-\"";
// The same and the space: a local topic is one word.
const char* const TopicUnsafeCharacters = " \\/:*?<>|()-\"";

const char* const CompiledHelpFile = "qkfilters.chm";

struct HelpNameRow {
    const char* displayName;
    const char* helpName;
};

// The maker's other filters whose help is filed under another name.
const HelpNameRow HelpNames[] = {
    {"QORL Video Frame Rate Converter", "QORL Frame Rate Converter"},
    {"QORL Video Deinterlace Filter", "QORL Deinterlacer"},
    {"QORL Video Resize Filter", "QORL Video Resizer"},
    {"QORL Video Crop Filter", "QORL Video Cropper"},
    {"QORL Video Overlay Filter", "QORL Overlay Mixer"},
    {"QORL Video Text Overlay Filter", "QORL Text Overlay"},
    {"QORL Video Color Space Converter", "QORL Color Converter"},
    {"QORL Video Brightness Contrast Filter", "QORL Brightness and Contrast"},
    {"QORL Video Grey Scale Filter", "QORL Grey Scale Converter"},
    {"QORL Video Flip Filter", "QORL Flip and Rotate"},
    {"QORL Video Frame Grabber", "QORL Frame Grabber"},
    {"QORL Audio Volume Filter", "QORL Volume Control"},
    {"QORL Audio Resampler", "QORL Audio Sample Rate Converter"},
    {"QORL Audio Channel Mixer", "QORL Channel Mixer"},
    {"QORL Network Stream Source", "QORL UDP Stream Source"},
    {"QORL Network Stream Renderer", "QORL UDP Stream Renderer"},
};

// The comparison ignores case. A name without a row is its own help name, so only filters whose
// help is filed differently need one.
std::string HelpNameOf(const std::string& displayName) {
    for (const HelpNameRow& row : HelpNames) {
        if (lstrcmpiA(row.displayName, displayName.c_str()) == 0) {
            return row.helpName;
        }
    }
    return displayName;
}

// Unwanted characters go first, so the hyphens and parentheses put in by the replacement survive:
// "A-B (C) [D]" becomes "AB C [D]" and then "AB-C-(D)".
std::string OnlineHelpAddress(const std::string& name) {
    const std::string topic =
        ReplaceCharacters(RemoveCharacters(name, NameUnsafeCharacters), " .[]", "--()");
    return std::string(QMV_ONLINE_HELP_BASE) + "v22" + "/multimedia/filters/" + topic + ".html";
}

bool PathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Local documents are opened without looking at the shell's answer; a path of three
// characters or fewer (a bare drive) is not a document.
void OpenLocalDocument(const std::string& path) {
    if (path.size() > 3) {
        CurrentShellSeam().OpenDocument(path.c_str());
    }
}

bool ReadHelpPath(std::string* value) {
    CUniqueHkey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, HelpPathKeyName, 0, KEY_READ, key.Receive()) !=
        ERROR_SUCCESS) {
        return false;
    }
    // The buffer is zero filled and one byte longer than the size given to the query, so the text
    // ends even when the stored value has no terminator. A value of more than 2600 bytes makes the
    // query fail and counts as unreadable.
    std::vector<char> buffer(MaxHelpPathBytes + 1, '\0');
    DWORD size = MaxHelpPathBytes;
    if (RegQueryValueExA(key.Get(), HelpPathValueName, nullptr, nullptr,
                         reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS) {
        return false;
    }
    *value = buffer.data();
    return true;
}

// The folders of the help path, each ending in a backslash. A trailing ";" adds no folder.
std::vector<std::string> SplitHelpPath(const std::string& value) {
    std::vector<std::string> folders;
    size_t start = 0;
    for (;;) {
        const size_t end = value.find(';', start);
        if (end == std::string::npos) {
            // For "C:\a;" the first round adds "C:\a" and moves start to 5, the size of the value,
            // so nothing more is added. An empty value still gives one folder, which the loop
            // below turns into a single backslash.
            if (start < value.size() || folders.empty()) {
                folders.push_back(value.substr(start));
            }
            break;
        }
        folders.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    for (std::string& folder : folders) {
        if (folder.empty() || folder.back() != '\\') {
            folder += '\\';
        }
    }
    return folders;
}

std::string ModuleFolder() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(GetModuleInstance(), path, MAX_PATH);
    // GetModuleFileNameA returns the buffer size when it had to cut the path, so a length of
    // MAX_PATH is treated like a failure and gives an empty folder.
    const std::string file(path, length < MAX_PATH ? length : 0);
    const size_t slash = file.find_last_of("\\/");
    // The slash stays on the folder, so a document name can be appended directly.
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

void ShowMissingFiles(const std::string& name, const std::string& page, const std::string& uiPage) {
    const std::string text = "The following help files were not found in the help path(s): "
                             "\n\n- ...\\" +
                             page + "\n- ...\\" + uiPage + "\n- ...\\" + CompiledHelpFile + "\n";
    MessageBoxA(nullptr, text.c_str(), name.c_str(), MB_OK);
}

} // namespace

int LookUpHelp(const std::string& filterName) {
    const std::string name = HelpNameOf(filterName);
    // The limit applies to the mapped help name, not to the name passed in.
    if (name.size() > MaxNameLength) {
        return HELP_NAME_TOO_LONG;
    }

    const std::string address = OnlineHelpAddress(name);
    // The answer follows the ShellExecute convention, where values of 32 or less are errors. Such
    // an error is not final: the local documents are tried next.
    if (address.size() >= 4 && CurrentShellSeam().OpenDocument(address.c_str()) > 32) {
        return HELP_OPENED;
    }

    const std::string topic = RemoveCharacters(name, TopicUnsafeCharacters);
    const std::string page = "Filters\\" + topic + ".htm";
    const std::string uiPage = "Filters\\" + topic + "_UI.htm";
    const std::string compiledTopic = "::/Filters/" + topic + ".htm";

    std::string helpPath;
    // An unreadable help path ends the lookup here, before the module folder is searched.
    if (!ReadHelpPath(&helpPath)) {
        return HELP_PATH_NOT_REGISTERED;
    }
    // Folder order outranks document kind: an HTML page in the first folder wins over a compiled
    // help file in the second. Within one folder the compiled file comes first, then the page,
    // then its _UI variant.
    for (const std::string& folder : SplitHelpPath(helpPath)) {
        std::string compiledHelp = folder + CompiledHelpFile;
        if (PathExists(compiledHelp)) {
            // The topic is appended only after the existence test, since the "::/" part addresses
            // a page inside the compiled file and is not part of a path on disk.
            compiledHelp += compiledTopic;
            CurrentShellSeam().ShowHtmlHelpTopic(compiledHelp.c_str());
            return HELP_OPENED;
        }
        for (const std::string& document : {page, uiPage}) {
            if (PathExists(folder + document)) {
                OpenLocalDocument(folder + document);
                return HELP_OPENED;
            }
        }
    }

    const std::string moduleFolder = ModuleFolder();
    for (const std::string& document : {page, uiPage}) {
        if (PathExists(moduleFolder + document)) {
            OpenLocalDocument(moduleFolder + document);
            return HELP_OPENED;
        }
    }

    // Reached only when the help path was readable but no folder held a document.
    // ShowHelpForFilter then adds its own message after this one.
    ShowMissingFiles(name, page, uiPage);
    return HELP_NOT_FOUND;
}

void ShowHelpForFilter(const std::string& filterName) {
    if (LookUpHelp(filterName) != HELP_OPENED) {
        MessageBoxA(nullptr, "Can't find help file.", filterName.c_str(), MB_OK);
    }
}
