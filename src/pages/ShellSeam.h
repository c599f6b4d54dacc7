#pragma once
#include <windows.h>

// The two ways the help lookup and the About page hand a document to the system: the
// shell's document opening and the HTML Help viewer. Tests put their own seam in place
// to see what would be opened instead of starting a browser or a viewer.
class ShellSeam {
public:
    virtual ~ShellSeam() = default;

    // Opens a document or address with the verb "open", shown normally; answers the
    // shell's result, which is above 32 when the shell accepted it.
    virtual INT_PTR OpenDocument(const char* path) = 0;

    // Shows a compiled-help topic ("file.chm::/topic.htm") in the HTML Help viewer.
    virtual void ShowHtmlHelpTopic(const char* topic) = 0;
};

// The seam in use: the system's own unless a test has set another.
ShellSeam& CurrentShellSeam();

// Puts a seam in place; null restores the system's own.
void SetShellSeam(ShellSeam* seam);
