// The media source's automation interface as an automation client sees it, with the type
// library registered from its file in the test's own prefix: IDispatch itself is refused,
// IQMFMxfSource's IDispatch half maps names and DISPIDs to the vtable getters.
#include "sourcefixture.h"

#include "bstrutf8.h"
#include "dmxcore.h"
#include "metaobjects.h"

#include <gtest/gtest.h>

#include <oleauto.h>

#include <string>

namespace {

using namespace qmtest;

class SourceDispatch : public MediaSourceTest {
protected:
  static void SetUpTestSuite() {
    MediaSourceTest::SetUpTestSuite();
    const std::wstring Path = QM_TYPELIB_PATH;
    ITypeLib *Library = nullptr;
    ASSERT_EQ(LoadTypeLibEx(Path.c_str(), REGKIND_NONE, &Library), S_OK);
    ASSERT_EQ(RegisterTypeLib(Library, const_cast<LPOLESTR>(Path.c_str()), nullptr), S_OK);
    Library->Release();
  }
  static void TearDownTestSuite() {
    UnRegisterTypeLib(LIBID_QMFMxfSourceLib, 1, 0, 0, SYS_WIN32);
    MediaSourceTest::TearDownTestSuite();
  }
};

HRESULT GetProperty(IDispatch *Object, DISPID Id, VARIANT &Result) {
  VariantInit(&Result);
  DISPPARAMS None = {nullptr, nullptr, 0, 0};
  return Object->Invoke(Id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &None, &Result, nullptr, nullptr);
}

TEST_F(SourceDispatch, NamesIdsAndGettersThroughTheTypeLibrary) {
  for (const char *Fixture : {"identification_utf8.mxf", "dm_tracks.mxf"}) {
    SCOPED_TRACE(Fixture);
    SourceHold Source;
    OpenFixture(Source, Fixture);
    ASSERT_EQ(Source.Result, S_OK);
    IDispatch *Refused = nullptr;
    EXPECT_EQ(Source->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&Refused)), E_NOINTERFACE);
    IQMFMxfSource *Automation = nullptr;
    ASSERT_EQ(Source->QueryInterface(IID_IQMFMxfSource, reinterpret_cast<void **>(&Automation)), S_OK);
    UINT Count = 0;
    EXPECT_EQ(Automation->GetTypeInfoCount(&Count), S_OK);
    EXPECT_EQ(Count, 1u);

    // DISPIDs 1..9 in the interface's order.
    const wchar_t *Names[] = {L"ProductName",         L"CompanyName",         L"ProductVersionMajor",
                              L"ProductVersionMinor", L"ProductVersionPatch", L"ProductVersionBuild",
                              L"ProductVersionRelease", L"ProductUID",        L"MetaTracks"};
    for (DISPID Expected = 1; Expected <= 9; Expected++) {
      LPOLESTR Name = const_cast<LPOLESTR>(Names[Expected - 1]);
      DISPID Id = -1;
      EXPECT_EQ(Automation->GetIDsOfNames(IID_NULL, &Name, 1, LOCALE_USER_DEFAULT, &Id), S_OK);
      EXPECT_EQ(Id, Expected);
    }

    // Texts and numbers through Invoke equal the vtable's.
    VARIANT Value;
    ASSERT_EQ(GetProperty(Automation, 1, Value), S_OK);
    ASSERT_EQ(Value.vt, VT_BSTR);
    BSTR Direct = nullptr;
    ASSERT_EQ(Automation->get_ProductName(&Direct), S_OK);
    EXPECT_EQ(Utf8Of(Value.bstrVal), Utf8Of(Direct));
    EXPECT_FALSE(Utf8Of(Direct).empty());
    SysFreeString(Direct);
    VariantClear(&Value);
    ASSERT_EQ(GetProperty(Automation, 3, Value), S_OK);
    EXPECT_EQ(Value.vt, VT_I4);
    LONG Major = -1;
    EXPECT_EQ(Automation->get_ProductVersionMajor(&Major), S_OK);
    EXPECT_EQ(Value.lVal, Major);

    // DISPID 9: the metadata-track collection, the core's own.
    ASSERT_EQ(GetProperty(Automation, 9, Value), S_OK);
    ASSERT_EQ(Value.vt, VT_DISPATCH);
    IQMFMxfSourceMetaTracks *Tracks = nullptr;
    ASSERT_EQ(Value.pdispVal->QueryInterface(IID_IQMFMxfSourceMetaTracks, reinterpret_cast<void **>(&Tracks)), S_OK);
    LONG Tracked = -1;
    EXPECT_EQ(Tracks->get_Count(&Tracked), S_OK);
    LONG Expected = -1;
    EXPECT_EQ(Source->Core()->GetMetaTracks()->get_Count(&Expected), S_OK);
    EXPECT_EQ(Tracked, Expected);
    Tracks->Release();
    VariantClear(&Value);

    EXPECT_EQ(Automation->get_ProductName(nullptr), E_POINTER);
    EXPECT_EQ(Automation->get_MetaTracks(nullptr), E_POINTER);
    Automation->Release();
  }
}

} // namespace
