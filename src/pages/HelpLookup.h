#pragma once
#include <string>

// Where the maker's setup records the folders that hold the help files.
extern const char* const HelpPathKeyName;   // under HKEY_LOCAL_MACHINE
extern const char* const HelpPathValueName; // folders separated by ";"

// Answers of the help lookup.
enum HelpLookupResult : int {
    HELP_OPENED = 0,               // a document was opened or handed to a viewer
    HELP_NOT_FOUND = -1,           // after the message that lists the missing files
    HELP_NAME_TOO_LONG = -2,       // the name has more than 260 characters
    HELP_PATH_NOT_REGISTERED = -3, // the help path cannot be read
};

// Opens the help topic of a filter, given its display name: the online help pages first,
// then the compiled help file or an HTML page in the registered help folders, then an
// HTML page next to the module.
int LookUpHelp(const std::string& filterName);

// The F1 reaction of the pages and the frame: the lookup, and "Can't find help file." with
// the name as caption when it opened nothing.
void ShowHelpForFilter(const std::string& filterName);
