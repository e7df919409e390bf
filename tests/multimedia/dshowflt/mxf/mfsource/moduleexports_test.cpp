// The built QMMFMxfSource.dll loaded into the test's process: its exports by their undecorated
// names, the class object of the handler and the unload query.
#include <gtest/gtest.h>

#include <windows.h>

#include <oleauto.h>

#include <vector>

#include "comptr.h"
#include "handlerclient.h"
#include "imfbytestreamhandler.h"
#include "module.h"
#include "moduleregistration.h"
#include "qmfmxfsource.h"

namespace {

// Loads the built DLL into the test's own process and checks it from outside, through exports
// looked up by name, with no registration needed. The fixture loads the module before each test,
// resolves the class object and unload exports into two shared pointers, and frees the module
// afterwards. The tests read the file's version and type library, then follow the path from class
// object to factory to handler, checking error codes, reference counts and the unload answer along
// the way. Interface pointers are locals of the test bodies, so their scope ends before the module
// is freed.
typedef HRESULT(STDAPICALLTYPE *GetClassObjectFn)(REFCLSID, REFIID, void **);
// STDAPICALLTYPE is __stdcall on 32-bit Windows, where the callee pops its arguments; a pointer
// type without it would unbalance the stack.
typedef HRESULT(STDAPICALLTYPE *CanUnloadFn)();

class ModuleExportsTest : public ::testing::Test {
protected:
  // A failed ASSERT here makes googletest skip the test body, so the tests use the module and both
  // pointers without checking them again.
  void SetUp() override {
    Module = LoadLibraryW(qmtest::ModulePath().c_str());
    ASSERT_NE(nullptr, Module);
    GetClassObject = qmtest::ModuleExport<GetClassObjectFn>(Module, "DllGetClassObject");
    CanUnload = qmtest::ModuleExport<CanUnloadFn>(Module, "DllCanUnloadNow");
    ASSERT_NE(nullptr, GetClassObject);
    ASSERT_NE(nullptr, CanUnload);
  }
  void TearDown() override {
    // Runs even when SetUp failed, so Module may still be null here.
    if (Module) FreeLibrary(Module);
  }
  HMODULE Module = nullptr;
  GetClassObjectFn GetClassObject = nullptr;
  CanUnloadFn CanUnload = nullptr;
};

TEST_F(ModuleExportsTest, ExportsItsEntryPointsUndecorated) {
  for (const char *Name : {"DllMain", "DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                           "DllUnregisterServer"}) {
    SCOPED_TRACE(Name);
    EXPECT_NE(nullptr, reinterpret_cast<void *>(GetProcAddress(Module, Name)));
  }
  // The decorated 32-bit __stdcall name ends in the byte count of the arguments: three pointers of
  // 4 bytes give @12.
  EXPECT_EQ(nullptr, reinterpret_cast<void *>(GetProcAddress(Module, "DllGetClassObject@12")));
}

TEST_F(ModuleExportsTest, CarriesItsFileVersionAndTheTypeLibrary) {
  DWORD Handle = 0;
  const std::wstring Path = qmtest::ModulePath();
  const DWORD Size = GetFileVersionInfoSizeW(Path.c_str(), &Handle);
  ASSERT_GT(Size, 0u);
  std::vector<BYTE> Info(Size);
  ASSERT_TRUE(GetFileVersionInfoW(Path.c_str(), 0, Size, Info.data()));
  VS_FIXEDFILEINFO *Fixed = nullptr;
  UINT Length = 0;
  // The root block "\\" is the fixed version record. Fixed points into Info, which must stay alive
  // and unresized while it is read.
  ASSERT_TRUE(VerQueryValueW(Info.data(), L"\\", reinterpret_cast<void **>(&Fixed), &Length));
  // Each DWORD packs two 16-bit numbers, high word first: 0x00010000 is 1.0 and 0x00000001 is 0.1,
  // together version 1.0.0.1.
  EXPECT_EQ(0x00010000u, Fixed->dwFileVersionMS);
  EXPECT_EQ(0x00000001u, Fixed->dwFileVersionLS);

  // Resource "TYPELIB" 1 in English (United States), the library of the automation interfaces.
  EXPECT_NE(nullptr, FindResourceExW(Module, L"TYPELIB", MAKEINTRESOURCEW(1), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)));
  qmtest::ComPtr<ITypeLib> Library;
  // REGKIND_NONE loads the library without registering it, so the test leaves the registry alone.
  ASSERT_EQ(S_OK, LoadTypeLibEx(Path.c_str(), REGKIND_NONE, Library.Out()));
  TLIBATTR *Attributes = nullptr;
  ASSERT_EQ(S_OK, Library->GetLibAttr(&Attributes));
  EXPECT_TRUE(IsEqualGUID(LIBID_QMFMxfSourceLib, Attributes->guid));
  EXPECT_EQ(1, Attributes->wMajorVerNum);
  EXPECT_EQ(0, Attributes->wMinorVerNum);
  EXPECT_EQ(SYS_WIN32, Attributes->syskind);
  // The attributes belong to the library and go back through it; the checks above are EXPECTs, so
  // a mismatch still reaches this call.
  Library->ReleaseTLibAttr(Attributes);
  for (const IID *Iid : {&IID_IQMFMxfSource, &IID_IQMFMxfSourceMetaTracks, &IID_IQMFMxfSourceMetaTrack,
                         &IID_IQMFMxfSourceMetaSegments, &IID_IQMFMxfSourceMetaSegment}) {
    qmtest::ComPtr<ITypeInfo> Type;
    EXPECT_EQ(S_OK, Library->GetTypeInfoOfGuid(*Iid, Type.Out()));
  }
}

TEST_F(ModuleExportsTest, ServesOnlyTheHandlerClass) {
  // Other classes, the automation coclass of the type library among them, are not served.
  const CLSID Other = {0x6E81AFEA, 0x32F7, 0x4178, {0xBF, 0x9C, 0x0B, 0x22, 0x2B, 0xA4, 0x30, 0x6C}};
  const CLSID Automation = {0x511B4268, 0xFD83, 0x4C4F, {0xB9, 0x67, 0x82, 0x6B, 0xEE, 0xFF, 0xA9, 0xE0}};
  for (const CLSID *Clsid : {&Other, &Automation, &CLSID_NULL}) {
    // Starts non-null so that the null check below proves the call cleared the pointer.
    void *Object = reinterpret_cast<void *>(1);
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, GetClassObject(*Clsid, IID_IClassFactory, &Object));
    EXPECT_EQ(nullptr, Object);
  }
  qmtest::ComPtr<IClassFactory> Factory;
  ASSERT_EQ(S_OK, GetClassObject(CLSID_MXFByteStreamHandler, IID_IClassFactory,
                                 reinterpret_cast<void **>(Factory.Out())));
  // The creating reference is gone: the caller's is the only one.
  EXPECT_EQ(2u, Factory->AddRef());
  EXPECT_EQ(1u, Factory->Release());
  void *Object = nullptr;
  // A known class asked for an interface it lacks gives a different error from an unknown class.
  EXPECT_EQ(E_NOINTERFACE, GetClassObject(CLSID_MXFByteStreamHandler, IID_IDispatch, &Object));
  EXPECT_EQ(nullptr, Object);
}

TEST_F(ModuleExportsTest, FactoryMakesHandlersAndRefusesAggregation) {
  qmtest::ComPtr<IClassFactory> Factory;
  ASSERT_EQ(S_OK, GetClassObject(CLSID_MXFByteStreamHandler, IID_IClassFactory,
                                 reinterpret_cast<void **>(Factory.Out())));
  qmtest::ComPtr<IMFByteStreamHandler> Handler;
  ASSERT_EQ(S_OK, Factory->CreateInstance(nullptr, IID_IMFByteStreamHandler,
                                          reinterpret_cast<void **>(Handler.Out())));
  qmtest::ComPtr<IUnknown> Unknown;
  EXPECT_EQ(S_OK, Handler->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(Unknown.Out())));
  // COM identity: asking for IUnknown has to give the same pointer for the same object.
  EXPECT_EQ(static_cast<IUnknown *>(Handler.Get()), Unknown.Get());
  void *Object = reinterpret_cast<void *>(1);
  EXPECT_EQ(E_NOINTERFACE, Handler->QueryInterface(IID_IClassFactory, &Object));
  EXPECT_EQ(nullptr, Object);

  // Any non-null outer object will do. Only a request for IUnknown gets the aggregation error;
  // with another interface the interface error wins.
  IUnknown *Outer = Factory.Get();
  EXPECT_EQ(CLASS_E_NOAGGREGATION, Factory->CreateInstance(Outer, IID_IUnknown, &Object));
  EXPECT_EQ(E_NOINTERFACE, Factory->CreateInstance(Outer, IID_IMFByteStreamHandler, &Object));
  EXPECT_EQ(E_NOINTERFACE, Factory->CreateInstance(nullptr, IID_IClassFactory, &Object));
  EXPECT_EQ(E_POINTER, Factory->CreateInstance(nullptr, IID_IUnknown, nullptr));
}

TEST_F(ModuleExportsTest, CanUnloadOnlyWithoutLiveHandlersOrServerLocks) {
  EXPECT_EQ(S_OK, CanUnload());
  qmtest::ComPtr<IClassFactory> Factory;
  ASSERT_EQ(S_OK, GetClassObject(CLSID_MXFByteStreamHandler, IID_IClassFactory,
                                 reinterpret_cast<void **>(Factory.Out())));
  // A factory alone does not keep the module.
  EXPECT_EQ(S_OK, CanUnload());
  EXPECT_EQ(S_OK, Factory->LockServer(TRUE));
  EXPECT_EQ(S_FALSE, CanUnload());
  EXPECT_EQ(S_OK, Factory->LockServer(FALSE));
  EXPECT_EQ(S_OK, CanUnload());

  qmtest::ComPtr<IUnknown> First, Second;
  ASSERT_EQ(S_OK, Factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(First.Out())));
  ASSERT_EQ(S_OK, Factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(Second.Out())));
  EXPECT_EQ(S_FALSE, CanUnload());
  // With one of two handlers released the module must still stay, which a plain flag instead of a
  // count would get wrong.
  First.Reset();
  EXPECT_EQ(S_FALSE, CanUnload());
  Second.Reset();
  EXPECT_EQ(S_OK, CanUnload());
}

} // namespace
