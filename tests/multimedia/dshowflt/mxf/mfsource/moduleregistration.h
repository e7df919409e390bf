// The built module under Wine for tests: its path, regsvr32 runs in the build's private prefix,
// what the registry holds for the handler's class, and a scope that registers the module for a
// test and removes it again. Test programs that register take the ctest resource lock
// "qm_module_registration", so that they never run beside each other.
#pragma once

#include <windows.h>

#include <string>

namespace qmtest {

// The handler's class id as registered ("{...}"), and the path of the built QMMFMxfSource.dll.
std::wstring HandlerClsidText();
std::wstring ModulePath();
// A Windows path of a test's UTF-8 path (forward slashes become backslashes).
std::wstring WindowsPath(const std::string &Utf8Path);

// Runs "regsvr32 /s [/u] Path" and gives its exit code (0: success), or -1 when it cannot run.
int RunRegsvr32(const std::wstring &Path, bool Unregister = false);

// Whether the class's key exists, and its default value (the friendly name), empty when none.
bool ClassKeyPresent();
std::wstring RegisteredClassName();
// The default value of the class's InprocServer32 key, empty when there is none.
std::wstring RegisteredServer();
// The value "ThreadingModel" of that key, empty when there is none.
std::wstring RegisteredThreadingModel();
// The ".MXF" handler value named by the class id under Root, empty when there is none.
std::wstring HandlerValue(HKEY Root);
// Whether the type library is registered (LoadRegTypeLib with version 1.0 and LCID 0).
bool TypeLibraryRegistered();
// Removes the class's keys, both ".MXF" values and the type library, whoever wrote them.
void RemoveRegistration();

// The built module registered with regsvr32 for the length of the scope.
class ModuleRegistration {
public:
  ModuleRegistration();
  ~ModuleRegistration();
  ModuleRegistration(const ModuleRegistration &) = delete;
  ModuleRegistration &operator=(const ModuleRegistration &) = delete;
  bool Ok() const { return Registered; }

private:
  bool Registered = false;
};

} // namespace qmtest
