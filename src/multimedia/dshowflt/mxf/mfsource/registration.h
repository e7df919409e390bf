// Registration of the module: the handler's class, its ".MXF" byte-stream handler entries and
// the embedded type library, guarded so that an older copy never replaces a newer one.
#pragma once

#include <windows.h>

// Whether this module may register over what is registered now (the version guard).
bool IsRegistrationAllowed();
// Whether this module may remove the registration (it is its own, or its file is gone).
bool IsUnregistrationAllowed();

HRESULT Q_RegisterTypeLibrary(const WCHAR *Path);
void UnregisterTypeLibrary(REFGUID LibId);
HRESULT SetRegistryString(HKEY Key, const WCHAR *Name, const WCHAR *Text);
bool FileExists(const WCHAR *Path);
