#pragma once
// The maker's fixed texts and addresses. Plain macros, because the resource script shows
// some of them too.
#include "common/ModuleVersion.h"

// Name used when a filter's own name cannot be found.
#define QMV_COMPONENT_NAME "QORL Multimedia Component"

// The maker's web site: the About page shows the text and its link opens the address.
#define QMV_MAKER_WEB_TEXT "www.qorl.example"
#define QMV_MAKER_WEB_ADDRESS "https://www.qorl.example/"

// Base of the maker's online help pages.
#define QMV_ONLINE_HELP_BASE "https://www.qorl.example/help/sdk/"

// Notice lines of the About page.
#define QMV_MAKER_NOTICE "Copyright (C) QORL Technologies, Inc."
// The second line shows the module's version.
#define QMV_MAKER_NOTICE_2 "Version " QMV_VERSION_TEXT
