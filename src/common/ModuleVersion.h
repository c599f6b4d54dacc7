#pragma once
// The modules' version, in their version resources and on the About page. Plain macros, because
// the resource scripts use them too.
#define QMV_VERSION_MAJOR 1
#define QMV_VERSION_MINOR 0
#define QMV_VERSION_PATCH 0
#define QMV_VERSION_BUILD 0
#define QMV_VERSION_TEXT "1.0.0.0"

#define QMV_MAKER_NAME "QORL Technologies, Inc."
#define QMV_MODULE_DESCRIPTION "QORL Video Dynamic Rate Control Filter"
// QMAAudioTempo.dll's description, the name of its filter.
#define QMA_MODULE_DESCRIPTION "QORL Audio Tempo Filter"
