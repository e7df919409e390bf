// DllRegisterServer and DllUnregisterServer. Paths go through the wide-character calls, so that
// a module in a folder whose name is outside the ANSI code page registers under its real path.
#include "registration.h"

#include <oleauto.h>

#include <vector>

#include "hresult.h"
#include "module.h"
#include "qmfmxfsource.h"
#include "trace.h"

namespace {

const WCHAR FriendlyName[] = L"Corvane MXF Source ByteStreamHandler";
const WCHAR Extension[] = L".MXF";
const WCHAR HandlersKey[] = L"Software\\Microsoft\\Windows Media Foundation\\ByteStreamHandlers";
const WCHAR HandlerExtensionKey[] = L"Software\\Microsoft\\Windows Media Foundation\\ByteStreamHandlers\\.MXF";
const HKEY HandlerRoots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};

// The module path buffer: a path that fills it may have been cut and is refused.
constexpr DWORD PathChars = MAX_PATH;
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and its terminator.
constexpr int ClsidChars = 39;

// A registry key closed on every path out of its scope.
class RegKey {
public:
  RegKey() = default;
  ~RegKey() {
    if (Key) RegCloseKey(Key);
  }
  RegKey(const RegKey &) = delete;
  RegKey &operator=(const RegKey &) = delete;
  HKEY *Out() { return &Key; }
  HKEY Get() const { return Key; }

private:
  HKEY Key = nullptr;
};

HRESULT Win32Result(LONG Error) { return Error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(Error); }

HRESULT ClsidText(WCHAR (&Text)[ClsidChars]) {
  return StringFromGUID2(CLSID_MXFByteStreamHandler, Text, ClsidChars) == 0 ? E_INVALIDARG : S_OK;
}

HRESULT ModulePath(WCHAR (&Path)[PathChars]) {
  const DWORD Chars = GetModuleFileNameW(ModuleHandle(), Path, PathChars);
  if (Chars == 0) return HResultFromFailedCall();
  if (Chars >= PathChars) return E_FAIL;
  return S_OK;
}

HRESULT CreateKey(HKEY Root, const WCHAR *Name, RegKey &Key) {
  return Win32Result(RegCreateKeyExW(Root, Name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, Key.Out(), nullptr));
}

bool SamePath(const WCHAR *A, const WCHAR *B) { return CompareStringOrdinal(A, -1, B, -1, TRUE) == CSTR_EQUAL; }

// The default value of the class's InprocServer32 key; false when there is none. A value that is
// not text, or that is not terminated, does not count.
bool RegisteredServer(std::vector<WCHAR> &Path) {
  WCHAR Clsid[ClsidChars];
  if (FAILED(ClsidText(Clsid))) return false;
  WCHAR KeyName[96];
  wsprintfW(KeyName, L"CLSID\\%s\\InprocServer32", Clsid);
  RegKey Key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, KeyName, 0, KEY_QUERY_VALUE, Key.Out()) != ERROR_SUCCESS) return false;
  DWORD Type = 0, Bytes = 0;
  if (RegQueryValueExW(Key.Get(), nullptr, nullptr, &Type, nullptr, &Bytes) != ERROR_SUCCESS) return false;
  if ((Type != REG_SZ && Type != REG_EXPAND_SZ) || Bytes < sizeof(WCHAR)) return false;
  // One spare character so that the text ends however the value was written.
  Path.assign(Bytes / sizeof(WCHAR) + 1, 0);
  if (RegQueryValueExW(Key.Get(), nullptr, nullptr, &Type, reinterpret_cast<BYTE *>(Path.data()), &Bytes) !=
      ERROR_SUCCESS)
    return false;
  Path.back() = 0;
  return Path[0] != 0;
}

// The fixed file version: the most significant 32 bits above the least significant ones.
bool FileVersion(const WCHAR *Path, ULONGLONG &Version) {
  DWORD Handle = 0;
  const DWORD Size = GetFileVersionInfoSizeW(Path, &Handle);
  if (Size == 0) return false;
  std::vector<BYTE> Info(Size);
  if (!GetFileVersionInfoW(Path, 0, Size, Info.data())) return false;
  VS_FIXEDFILEINFO *Fixed = nullptr;
  UINT Length = 0;
  if (!VerQueryValueW(Info.data(), L"\\", reinterpret_cast<void **>(&Fixed), &Length) || !Fixed ||
      Length < sizeof(VS_FIXEDFILEINFO))
    return false;
  Version = (static_cast<ULONGLONG>(Fixed->dwFileVersionMS) << 32) | Fixed->dwFileVersionLS;
  return true;
}

// Whether the class is registered to an existing file other than this module (paths compared
// without regard to case); Registered and Own receive the two paths.
bool RegisteredElsewhere(std::vector<WCHAR> &Registered, WCHAR (&Own)[PathChars]) {
  if (!RegisteredServer(Registered) || !FileExists(Registered.data())) return false;
  return SUCCEEDED(ModulePath(Own)) && !SamePath(Registered.data(), Own);
}

HRESULT RegisterInprocServer(const WCHAR *Clsid, const WCHAR *Path) {
  WCHAR KeyName[64];
  wsprintfW(KeyName, L"CLSID\\%s", Clsid);
  RegKey ClassKey;
  HRESULT Result = CreateKey(HKEY_CLASSES_ROOT, KeyName, ClassKey);
  if (SUCCEEDED(Result)) Result = SetRegistryString(ClassKey.Get(), nullptr, FriendlyName);
  if (FAILED(Result)) return Result;
  RegKey ServerKey;
  Result = CreateKey(ClassKey.Get(), L"InprocServer32", ServerKey);
  if (SUCCEEDED(Result)) Result = SetRegistryString(ServerKey.Get(), nullptr, Path);
  if (SUCCEEDED(Result)) Result = SetRegistryString(ServerKey.Get(), L"ThreadingModel", L"Both");
  return Result;
}

// A root whose handler key cannot be made (no rights there) is passed over.
HRESULT RegisterByteStreamHandler(const WCHAR *Clsid) {
  for (HKEY Root : HandlerRoots) {
    RegKey Handlers;
    if (FAILED(CreateKey(Root, HandlersKey, Handlers))) continue;
    RegKey ExtensionKey;
    HRESULT Result = CreateKey(Handlers.Get(), Extension, ExtensionKey);
    if (SUCCEEDED(Result)) Result = SetRegistryString(ExtensionKey.Get(), Clsid, FriendlyName);
    if (FAILED(Result)) return Result;
  }
  return S_OK;
}

} // namespace

bool FileExists(const WCHAR *Path) { return GetFileAttributesW(Path) != INVALID_FILE_ATTRIBUTES; }

HRESULT SetRegistryString(HKEY Key, const WCHAR *Name, const WCHAR *Text) {
  if (!Text) return E_INVALIDARG;
  const DWORD Bytes = static_cast<DWORD>((lstrlenW(Text) + 1) * sizeof(WCHAR));
  return Win32Result(RegSetValueExW(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE *>(Text), Bytes));
}

bool IsRegistrationAllowed() {
  std::vector<WCHAR> Registered;
  WCHAR Own[PathChars];
  if (!RegisteredElsewhere(Registered, Own)) return true;
  ULONGLONG OwnVersion = 0, RegisteredVersion = 0;
  if (!FileVersion(Own, OwnVersion) || !FileVersion(Registered.data(), RegisteredVersion)) return true;
  return OwnVersion >= RegisteredVersion;
}

bool IsUnregistrationAllowed() {
  std::vector<WCHAR> Registered;
  WCHAR Own[PathChars];
  return !RegisteredElsewhere(Registered, Own);
}

HRESULT Q_RegisterTypeLibrary(const WCHAR *Path) {
  ITypeLib *Library = nullptr;
  HRESULT Result = LoadTypeLib(Path, &Library);
  if (FAILED(Result)) {
    TraceFailure("\nQ_RegisterTypeLibrary: LoadTypeLib failed 0x%08x", Result);
    return Result;
  }
  Result = RegisterTypeLib(Library, const_cast<WCHAR *>(Path), nullptr);
  Library->Release();
  if (FAILED(Result))
    TraceFailure("\nQ_RegisterTypeLibrary: RegisterTypeLib failed 0x%08x", Result);
  return Result;
}

void UnregisterTypeLibrary(REFGUID LibId) { UnRegisterTypeLib(LibId, 1, 0, 0, SYS_WIN32); }

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  if (!IsRegistrationAllowed()) return S_OK;
  WCHAR Clsid[ClsidChars];
  WCHAR Path[PathChars];
  HRESULT Result = ClsidText(Clsid);
  if (SUCCEEDED(Result)) Result = ModulePath(Path);
  if (SUCCEEDED(Result)) Result = RegisterInprocServer(Clsid, Path);
  if (SUCCEEDED(Result)) Result = RegisterByteStreamHandler(Clsid);
  if (SUCCEEDED(Result)) Result = Q_RegisterTypeLibrary(Path);
  return Result;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  if (!IsUnregistrationAllowed()) return S_OK;
  WCHAR Clsid[ClsidChars];
  if (SUCCEEDED(ClsidText(Clsid))) {
    WCHAR KeyName[64];
    wsprintfW(KeyName, L"CLSID\\%s", Clsid);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, KeyName);
    for (HKEY Root : HandlerRoots) RegDeleteKeyValueW(Root, HandlerExtensionKey, Clsid);
  }
  UnregisterTypeLibrary(LIBID_QMFMxfSourceLib);
  return S_OK;
}
