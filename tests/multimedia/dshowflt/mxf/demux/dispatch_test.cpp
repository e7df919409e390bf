// IDispatch of the five automation interfaces through the type library compiled from our IDL,
// registered in the test's Wine prefix from its file: DISPIDs, property gets, Item with its
// index, a track's segments, and the failure when the library is not registered.
#include "opencore.h"

#include "bstrutf8.h"
#include "dualobject.h"
#include "metaobjects.h"

#include "dictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qmtest;

// The media source's side of IQMFMxfSource, over a core, as a client sees it.
class SourceForTest : public DualObject<IQMFMxfSource, &IID_IQMFMxfSource> {
public:
  // Only a reference to the core is kept, so the core must outlive this object. The tests declare
  // the ConnectedCore first and release the source before it goes out of scope.
  explicit SourceForTest(CQMMxfDmxCore &Owner) : Core(Owner) {}
  HRESULT STDMETHODCALLTYPE get_ProductName(BSTR *pVal) override { return Core.GetProductName(pVal); }
  HRESULT STDMETHODCALLTYPE get_CompanyName(BSTR *pVal) override { return Core.GetCompanyName(pVal); }
  HRESULT STDMETHODCALLTYPE get_ProductVersionMajor(LONG *pVal) override { return Core.GetProductVersionMajor(pVal); }
  HRESULT STDMETHODCALLTYPE get_ProductVersionMinor(LONG *pVal) override { return Core.GetProductVersionMinor(pVal); }
  HRESULT STDMETHODCALLTYPE get_ProductVersionPatch(LONG *pVal) override { return Core.GetProductVersionPatch(pVal); }
  HRESULT STDMETHODCALLTYPE get_ProductVersionBuild(LONG *pVal) override { return Core.GetProductVersionBuild(pVal); }
  HRESULT STDMETHODCALLTYPE get_ProductVersionRelease(LONG *pVal) override {
    return Core.GetProductVersionRelease(pVal);
  }
  HRESULT STDMETHODCALLTYPE get_ProductUID(BSTR *pVal) override { return Core.GetProductUID(pVal); }
  HRESULT STDMETHODCALLTYPE get_MetaTracks(IQMFMxfSourceMetaTracks **pVal) override {
    if (!pVal) return E_POINTER;
    // GetMetaTracks lends its pointer without a reference for the caller, so one is added here.
    // The client that receives the collection releases it.
    Core.GetMetaTracks()->AddRef();
    *pVal = Core.GetMetaTracks();
    return S_OK;
  }

private:
  CQMMxfDmxCore &Core;
};

class Dispatch : public WithBuiltInDictionary {
protected:
  // This static method hides the one of the base class, so the base setup has to be called by
  // name. COM is initialized before the type library calls that follow.
  static void SetUpTestSuite() {
    WithBuiltInDictionary::SetUpTestSuite();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    Register();
  }
  static void TearDownTestSuite() {
    // Takes version 1.0, neutral language, out of the registry again. It runs before
    // CoUninitialize, while COM is still available to the thread.
    UnRegisterTypeLib(LIBID_QMFMxfSourceLib, 1, 0, 0, SYS_WIN32);
    CoUninitialize();
  }
  static void Register() {
    const std::wstring Path = QM_TYPELIB_PATH;
    ITypeLib *Library = nullptr;
    // REGKIND_NONE loads the library without registering it, which leaves registration to the
    // explicit call below. The path stored there is what later lookups load from, so the loaded
    // object can be released straight away.
    ASSERT_EQ(LoadTypeLibEx(Path.c_str(), REGKIND_NONE, &Library), S_OK);
    ASSERT_EQ(RegisterTypeLib(Library, const_cast<LPOLESTR>(Path.c_str()), nullptr), S_OK);
    Library->Release();
  }
};

DISPID IdOf(IDispatch *Object, const wchar_t *Name) {
  LPOLESTR Names[1] = {const_cast<LPOLESTR>(Name)};
  // Stays -1, which is DISPID_UNKNOWN, if the lookup fails. The expectation does not stop the
  // test, so a following Invoke would be given that id.
  DISPID Id = -1;
  EXPECT_EQ(Object->GetIDsOfNames(IID_NULL, Names, 1, LOCALE_USER_DEFAULT, &Id), S_OK) << Name;
  return Id;
}

// A property get by name, with an optional long argument; the VARIANT result.
HRESULT Get(IDispatch *Object, const wchar_t *Name, VARIANT &Result, const LONG *Index = nullptr) {
  VARIANT Argument;
  VariantInit(&Argument);
  DISPPARAMS Params = {nullptr, nullptr, 0, 0};
  // Without an index the call has no arguments, as for a plain property. With one, the single
  // argument points at a local VARIANT that lives until Invoke returns. A VT_I4 owns no memory, so
  // it needs no clearing.
  if (Index) {
    Argument.vt = VT_I4;
    Argument.lVal = *Index;
    Params.rgvarg = &Argument;
    Params.cArgs = 1;
  }
  // Initialized, not cleared, because callers pass a fresh VARIANT. One that still held a string
  // or an object would leak it here.
  VariantInit(&Result);
  // Zeroed so that the three strings are null unless Invoke fills them in. SysFreeString accepts
  // null, so they can be freed whatever the outcome.
  EXCEPINFO Exception = {};
  UINT ArgumentError = 0;
  const HRESULT Status = Object->Invoke(IdOf(Object, Name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                        &Params, &Result, &Exception, &ArgumentError);
  SysFreeString(Exception.bstrSource);
  SysFreeString(Exception.bstrDescription);
  SysFreeString(Exception.bstrHelpFile);
  return Status;
}

LONG GetLong(IDispatch *Object, const wchar_t *Name) {
  VARIANT Result;
  EXPECT_EQ(Get(Object, Name, Result), S_OK) << Name;
  EXPECT_EQ(Result.vt, VT_I4) << Name;
  return Result.lVal;
}

std::string GetText(IDispatch *Object, const wchar_t *Name) {
  VARIANT Result;
  EXPECT_EQ(Get(Object, Name, Result), S_OK) << Name;
  EXPECT_EQ(Result.vt, VT_BSTR) << Name;
  // The text is copied out first, since VariantClear frees the BSTR it comes from.
  const std::string Text = Utf8Of(Result.bstrVal);
  VariantClear(&Result);
  return Text;
}

// The object of a property that gives an interface; null when the call fails.
IDispatch *GetObject(IDispatch *Object, const wchar_t *Name, const LONG *Index = nullptr) {
  VARIANT Result;
  if (Get(Object, Name, Result, Index) != S_OK) return nullptr;
  EXPECT_EQ(Result.vt, VT_DISPATCH) << Name;
  // The VARIANT is deliberately not cleared: its reference passes to the caller, who must release
  // the object.
  return Result.pdispVal;
}

TEST_F(Dispatch, DispidsRunInTheOrderOfEachInterface) {
  ConnectedCore Opened = ConnectFixture("dm_tracks");
  ASSERT_EQ(Opened.Result, S_OK);
  SourceForTest *Source = new SourceForTest(*Opened.Core);
  Source->AddRef();
  IQMFMxfSourceMetaTrack *Track = nullptr;
  // This and the next two objects come through the vtable, so the name lookups below are tested on
  // objects obtained without IDispatch. Each call gives a reference that is released at the end of
  // the test.
  ASSERT_EQ(Opened.Core->GetMetaTracks()->get_Item(0, &Track), S_OK);
  IQMFMxfSourceMetaSegments *Segments = nullptr;
  ASSERT_EQ(Track->get_MetaSegments(&Segments), S_OK);
  IQMFMxfSourceMetaSegment *Segment = nullptr;
  ASSERT_EQ(Segments->get_Item(0, &Segment), S_OK);

  struct Row {
    IDispatch *Object;
    std::vector<const wchar_t *> Names;
  };
  // The order of the names is the expected value: a name at position i must have DISPID i + 1.
  // ProductName is therefore 1 and MetaTracks, the ninth name, is 9. Moving a property in the
  // interface definition changes the ids that late-bound clients see.
  const Row Rows[] = {
      {Source,
       {L"ProductName", L"CompanyName", L"ProductVersionMajor", L"ProductVersionMinor", L"ProductVersionPatch",
        L"ProductVersionBuild", L"ProductVersionRelease", L"ProductUID", L"MetaTracks"}},
      {Opened.Core->GetMetaTracks(), {L"Count", L"Item"}},
      {Track, {L"Type", L"Name", L"EditRateNum", L"EditRateDen", L"MetaSegments"}},
      {Segments, {L"Count", L"Item"}},
      {Segment, {L"Comment", L"Framework", L"Duration", L"Start"}},
  };
  for (const Row &R : Rows) {
    UINT Count = 0;
    EXPECT_EQ(R.Object->GetTypeInfoCount(&Count), S_OK);
    EXPECT_EQ(Count, 1u);
    for (size_t i = 0; i < R.Names.size(); i++) {
      SCOPED_TRACE(Utf8Of(const_cast<BSTR>(reinterpret_cast<const OLECHAR *>(R.Names[i]))));
      EXPECT_EQ(IdOf(R.Object, R.Names[i]), static_cast<DISPID>(i + 1));
    }
    // A name outside the interface must give the standard error, which shows that the ids above
    // come from a real lookup.
    LPOLESTR Unknown[1] = {const_cast<LPOLESTR>(L"NoSuchProperty")};
    DISPID Id = 0;
    EXPECT_EQ(R.Object->GetIDsOfNames(IID_NULL, Unknown, 1, LOCALE_USER_DEFAULT, &Id), DISP_E_UNKNOWNNAME);
  }
  Segment->Release();
  Segments->Release();
  Track->Release();
  Source->Release();
}

TEST_F(Dispatch, PropertiesThroughInvokeEqualTheVtable) {
  ConnectedCore Opened = ConnectFixture("dm_tracks");
  ASSERT_EQ(Opened.Result, S_OK);
  SourceForTest *Source = new SourceForTest(*Opened.Core);
  Source->AddRef();
  EXPECT_EQ(GetText(Source, L"CompanyName"), "FFmpeg");
  EXPECT_EQ(GetText(Source, L"ProductName"), "OP1a Muxer");
  EXPECT_EQ(GetText(Source, L"ProductUID"), "{adab4424-2f25-4dc7-92ff-29bd000c0002}");
  EXPECT_EQ(GetLong(Source, L"ProductVersionMajor"), 0);
  EXPECT_EQ(GetLong(Source, L"ProductVersionRelease"), 0);

  // DISPID 9 gives the track collection; Item(index) a track, and its segments theirs.
  IDispatch *Tracks = GetObject(Source, L"MetaTracks");
  ASSERT_NE(Tracks, nullptr);
  EXPECT_EQ(GetLong(Tracks, L"Count"), 4);
  // Item counts from zero, so index 2 is the third of the four tracks.
  const LONG Second = 2;
  IDispatch *Events = GetObject(Tracks, L"Item", &Second);
  ASSERT_NE(Events, nullptr);
  EXPECT_EQ(GetLong(Events, L"Type"), QMFMxfSourceMetaTrack_Type_Event);
  EXPECT_EQ(GetText(Events, L"Name"), "Events");
  EXPECT_EQ(GetLong(Events, L"EditRateNum"), 25);
  EXPECT_EQ(GetLong(Events, L"EditRateDen"), 1);
  IDispatch *Segments = GetObject(Events, L"MetaSegments");
  ASSERT_NE(Segments, nullptr);
  EXPECT_EQ(GetLong(Segments, L"Count"), 2);
  // Again zero-based: of the two segments, this is the last.
  const LONG One = 1;
  IDispatch *Flash = GetObject(Segments, L"Item", &One);
  ASSERT_NE(Flash, nullptr);
  EXPECT_EQ(GetText(Flash, L"Comment"), "Flash");
  EXPECT_FALSE(GetText(Flash, L"Framework").empty());
  EXPECT_EQ(GetLong(Flash, L"Duration"), 2);
  EXPECT_EQ(GetLong(Flash, L"Start"), 30);

  // An index outside the list fails through Invoke as through the vtable.
  const LONG Beyond = 4;
  VARIANT Result;
  // With four tracks the valid indexes are 0 to 3, so 4 is the first one past the end. Only
  // failure is required, not a particular code, and Result holds nothing to release.
  EXPECT_TRUE(FAILED(Get(Tracks, L"Item", Result, &Beyond)));
  // Each pointer from GetObject owns a reference, released here from the innermost object
  // outwards. The source goes last.
  for (IDispatch *Object : {Flash, Segments, Events, Tracks}) Object->Release();
  Source->Release();
}

TEST_F(Dispatch, WithoutTheRegisteredLibraryOnlyTheVtableWorks) {
  ConnectedCore Opened = ConnectFixture("dm_tracks");
  ASSERT_EQ(Opened.Result, S_OK);
  // A borrowed pointer, used while Opened is alive and so not released here.
  IQMFMxfSourceMetaTracks *Tracks = Opened.Core->GetMetaTracks();
  // Unregistered before any name is looked up on this object in the test, so the lookup below has
  // to find the library missing. The vtable call after it needs no type library and still counts
  // four tracks.
  ASSERT_EQ(UnRegisterTypeLib(LIBID_QMFMxfSourceLib, 1, 0, 0, SYS_WIN32), S_OK);
  LPOLESTR Names[1] = {const_cast<LPOLESTR>(L"Count")};
  DISPID Id = 0;
  EXPECT_TRUE(FAILED(Tracks->GetIDsOfNames(IID_NULL, Names, 1, LOCALE_USER_DEFAULT, &Id)));
  LONG Count = 0;
  EXPECT_EQ(Tracks->get_Count(&Count), S_OK);
  EXPECT_EQ(Count, 4);
  // Restores the registration for the other tests and for the suite's teardown. The next line asks
  // the same object that just failed, so an earlier failure must not be remembered: Count is found
  // again as DISPID 1.
  Register();
  EXPECT_EQ(IdOf(Tracks, L"Count"), 1);
}

} // namespace
