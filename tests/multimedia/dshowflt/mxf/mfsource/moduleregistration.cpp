/*
 * Registers and unregisters the built module by running regsvr32 as a child process, and reads
 * back what that left in the registry. The class key and the handler value are both named from the
 * same class id text, so the queries and the clean-up address the same places. The scope class
 * ties these together: clean, register, then unregister and clean again.
 */
#include "moduleregistration.h"

#include <oleauto.h>

#include <vector>

#include "module.h"
#include "qmfmxfsource.h"

namespace qmtest {

namespace {

const WCHAR HandlerExtensionKey[] = L"Software\\Microsoft\\Windows Media Foundation\\ByteStreamHandlers\\.MXF";

// A missing key, a value of another type and text too long for the buffer all give an empty
// string, just as an empty value does.
std::wstring ReadString(HKEY Root, const std::wstring &KeyName, const WCHAR *ValueName) {
  WCHAR Text[1024] = {};
  DWORD Bytes = sizeof(Text) - sizeof(WCHAR);
  if (RegGetValueW(Root, KeyName.c_str(), ValueName, RRF_RT_REG_SZ, nullptr, Text, &Bytes) != ERROR_SUCCESS)
    return std::wstring();
  return Text;
}

} // namespace

std::wstring HandlerClsidText() {
  // The braced GUID text takes 38 characters plus the terminator, so 40 is enough.
  WCHAR Text[40];
  StringFromGUID2(CLSID_MXFByteStreamHandler, Text, 40);
  return Text;
}

// The class's key under HKEY_CLASSES_ROOT.
std::wstring ClassKey() { return L"CLSID\\" + HandlerClsidText(); }

std::wstring WindowsPath(const std::string &Utf8Path) {
  // Length -1 makes the count include the terminator. A failed conversion gives 0, and the
  // one-element buffer below then yields an empty path.
  const int Chars = MultiByteToWideChar(CP_UTF8, 0, Utf8Path.c_str(), -1, nullptr, 0);
  std::vector<WCHAR> Wide(Chars > 0 ? Chars : 1, 0);
  if (Chars > 0) MultiByteToWideChar(CP_UTF8, 0, Utf8Path.c_str(), -1, Wide.data(), Chars);
  std::wstring Path(Wide.data());
  for (WCHAR &C : Path)
    if (C == L'/') C = L'\\';
  return Path;
}

std::wstring ModulePath() { return WindowsPath(QM_MODULE_PATH); }

int RunRegsvr32(const std::wstring &Path, bool Unregister) {
  std::wstring Command = L"regsvr32.exe /s ";
  if (Unregister) Command += L"/u ";
  Command += L"\"" + Path + L"\"";
  // CreateProcessW may write to its command line, so it gets a mutable, terminated copy.
  std::vector<WCHAR> Line(Command.begin(), Command.end());
  Line.push_back(0);
  STARTUPINFOW Startup = {};
  Startup.cb = sizeof(Startup);
  PROCESS_INFORMATION Process = {};
  if (!CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Process))
    return -1;
  WaitForSingleObject(Process.hProcess, INFINITE);
  // Stays -1 if the exit code cannot be read, so that case does not look like success.
  DWORD Code = static_cast<DWORD>(-1);
  GetExitCodeProcess(Process.hProcess, &Code);
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  return static_cast<int>(Code);
}

bool ClassKeyPresent() {
  HKEY Key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (ClassKey()).c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(Key);
  return true;
}

std::wstring RegisteredClassName() { return ReadString(HKEY_CLASSES_ROOT, ClassKey(), nullptr); }

std::wstring RegisteredServer() {
  return ReadString(HKEY_CLASSES_ROOT, ClassKey() + L"\\InprocServer32", nullptr);
}

std::wstring RegisteredThreadingModel() {
  return ReadString(HKEY_CLASSES_ROOT, ClassKey() + L"\\InprocServer32", L"ThreadingModel");
}

std::wstring HandlerValue(HKEY Root) { return ReadString(Root, HandlerExtensionKey, HandlerClsidText().c_str()); }

bool TypeLibraryRegistered() {
  ITypeLib *Library = nullptr;
  if (FAILED(LoadRegTypeLib(LIBID_QMFMxfSourceLib, 1, 0, 0, &Library))) return false;
  Library->Release();
  return true;
}

// Results are ignored because any of these entries may be absent.
void RemoveRegistration() {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, (ClassKey()).c_str());
  RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, HandlerExtensionKey, HandlerClsidText().c_str());
  RegDeleteKeyValueW(HKEY_CURRENT_USER, HandlerExtensionKey, HandlerClsidText().c_str());
  UnRegisterTypeLib(LIBID_QMFMxfSourceLib, 1, 0, 0, SYS_WIN32);
}

ModuleRegistration::ModuleRegistration() {
  // Leftovers go first, so that what a test reads afterwards comes from this registration.
  RemoveRegistration();
  Registered = RunRegsvr32(ModulePath()) == 0;
}

ModuleRegistration::~ModuleRegistration() {
  // Unregistering comes before the clean-up, while the entries it works on still exist; the second
  // step removes whatever remains, even if regsvr32 failed.
  RunRegsvr32(ModulePath(), true);
  RemoveRegistration();
}

} // namespace qmtest
