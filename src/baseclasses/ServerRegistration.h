#pragma once
#include <windows.h>

#include "baseclasses/FactoryTemplate.h"

// Registration of a whole template table, for DllRegisterServer (true) and
// DllUnregisterServer (false). Registering writes HKEY_CLASSES_ROOT\CLSID\{class id} for every
// template (display name; InprocServer32 with the module's path and ThreadingModel "Both"),
// then registers every template's filter setup data with the filter mapper in the general
// filter category. Unregistering removes the filters first, then the class keys with their
// subkeys. Answers the first failure.
HRESULT RegisterTemplateTable(const CFactoryTemplate* templates, int count, HMODULE module,
                              bool registering);
