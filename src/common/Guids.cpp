// The one translation unit that defines the module's GUIDs: initguid.h must come first, in
// a block of its own, so the header's DEFINE_GUID lines define instead of declare.
#include <initguid.h>

#include "common/Guids.h"
