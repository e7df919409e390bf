// The module's entry points: the dictionary install at attach (and the library's messages to the
// trace), the class object of the byte-stream handler and the unload query. Registration is in
// registration.cpp.
#include "module.h"

#include <new>

#include "baseobject.h"
#include "bytestreamhandler.h"
#include "classfactory.h"
#include "core/diagnostic.h"
#include "core/dictionary.h"
#include "core/symbolspace.h"
#include "trace.h"

namespace {

HMODULE Module = nullptr;

struct ClassRow {
  const CLSID *Clsid;
  MFHelpers::ClassFactory::CreateFn Create;
};

// The library's messages (which check of a file failed, and where) go to the module's trace. As
// built the trace is off, and no observer is set: the messages then cost nothing to build.
void TraceDiagnostic(const char *, const char *Text) { TracePrintf("%s", Text); }

const ClassRow ClassTable[] = {
    {&CLSID_MXFByteStreamHandler, &MXFByteStreamHandler::CreateInstance},
};

} // namespace

HMODULE ModuleHandle() { return Module; }

extern "C" BOOL WINAPI DllMain(HINSTANCE Instance, DWORD Reason, LPVOID) {
  if (Reason == DLL_PROCESS_ATTACH) {
    Module = Instance;
    // Once per process, before any file opens; a table left unresolved does not stop the module.
    mxfcore::InstallDictionaryTables(mxfcore::BuiltInDictionary, mxfcore::DefaultSymbolSpace());
    if (TraceFlags & TraceEnabled) mxfcore::SetDiagnosticObserver(TraceDiagnostic);
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID Clsid, REFIID Iid, void **Object) {
  for (const ClassRow &Row : ClassTable) {
    if (!IsEqualCLSID(Clsid, *Row.Clsid)) continue;
    MFHelpers::ClassFactory *Factory = MFHelpers::ClassFactory::Create(Row.Create);
    if (!Factory) return E_OUTOFMEMORY;
    const HRESULT Result = Factory->QueryInterface(Iid, Object);
    Factory->Release();
    return Result;
  }
  if (Object) *Object = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return MFHelpers::BaseObject::Count() == 0 ? S_OK : S_FALSE;
}
