// The one translation unit that defines the module's GUIDs.
#include <initguid.h>
#include "common/Guids.h"
