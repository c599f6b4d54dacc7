#pragma once
#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <string>

#include "support/TestFiles.h"

// The type library as the built module carries it, loaded from the module's path.
Microsoft::WRL::ComPtr<ITypeLib> LoadModuleTypeLibrary();

// The type library embedded in this test program.
Microsoft::WRL::ComPtr<ITypeLib> LoadProgramTypeLibrary();
