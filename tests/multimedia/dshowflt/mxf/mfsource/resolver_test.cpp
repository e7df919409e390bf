// Media Foundation's source resolver reaching our handler through the ".MXF" registration, with
// the module registered by regsvr32 for the test and removed after it.
#include <gtest/gtest.h>

#include <mferror.h>

#include "fixtures.h"
#include "handlerclient.h"
#include "mediafoundation.h"
#include "moduleregistration.h"
#include "qmfmxfsource.h"

namespace {

using qmtest::ComPtr;

class ResolverTest : public qmtest::MediaFoundationTest {
protected:
  static void SetUpTestSuite() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    qmtest::MediaFoundationTest::SetUpTestSuite();
    Registration = new qmtest::ModuleRegistration();
  }
  static void TearDownTestSuite() {
    delete Registration;
    Registration = nullptr;
    qmtest::MediaFoundationTest::TearDownTestSuite();
    CoUninitialize();
  }
  void SetUp() override {
    qmtest::MediaFoundationTest::SetUp();
    ASSERT_TRUE(Registration && Registration->Ok());
    ASSERT_EQ(S_OK, MFCreateSourceResolver(Resolver.Out()));
  }

  // The media source the resolver made, checked to be ours (it answers our automation
  // interface); its stream count, or 0.
  static DWORD CheckOurs(MF_OBJECT_TYPE Type, IUnknown *Object) {
    EXPECT_EQ(MF_OBJECT_MEDIASOURCE, Type);
    ComPtr<IMFMediaSource> Source;
    ComPtr<IQMFMxfSource> Automation;
    if (FAILED(Object->QueryInterface(IID_IMFMediaSource, reinterpret_cast<void **>(Source.Out())))) return 0;
    EXPECT_EQ(S_OK, Object->QueryInterface(IID_IQMFMxfSource, reinterpret_cast<void **>(Automation.Out())));
    ComPtr<IMFPresentationDescriptor> Descriptor;
    DWORD Count = 0;
    if (SUCCEEDED(Source->CreatePresentationDescriptor(Descriptor.Out()))) Descriptor->GetStreamDescriptorCount(&Count);
    EXPECT_EQ(S_OK, Source->Shutdown());
    return Count;
  }

  static qmtest::ModuleRegistration *Registration;
  ComPtr<IMFSourceResolver> Resolver;
};

qmtest::ModuleRegistration *ResolverTest::Registration = nullptr;

TEST_F(ResolverTest, OpensEveryFixtureByUrlAndByByteStream) {
  for (const std::string &Name : qmtest::FixtureNames()) {
    SCOPED_TRACE(Name);
    const std::wstring Path = qmtest::WindowsPath(qmtest::FixturePath(Name + ".mxf"));
    MF_OBJECT_TYPE Type = MF_OBJECT_INVALID;
    ComPtr<IUnknown> Object;
    ASSERT_EQ(S_OK, Resolver->CreateObjectFromURL(Path.c_str(), MF_RESOLUTION_MEDIASOURCE, nullptr, &Type,
                                                  Object.Out()));
    const DWORD ByUrl = CheckOurs(Type, Object.Get());
    EXPECT_GE(ByUrl, 1u);

    ComPtr<IMFByteStream> Stream;
    ASSERT_EQ(S_OK, qmtest::OpenFileByteStream(Path, Stream.Out()));
    Type = MF_OBJECT_INVALID;
    ASSERT_EQ(S_OK, Resolver->CreateObjectFromByteStream(Stream.Get(), Path.c_str(), MF_RESOLUTION_MEDIASOURCE,
                                                         nullptr, &Type, Object.Out()));
    EXPECT_EQ(ByUrl, CheckOurs(Type, Object.Get()));
  }
  // Once the client has let everything go, nothing of the module's is left alive.
  HMODULE Module = GetModuleHandleW(L"QMMFMxfSource.dll");
  ASSERT_NE(nullptr, Module);
  auto CanUnload = qmtest::ModuleExport<HRESULT(STDAPICALLTYPE *)()>(Module, "DllCanUnloadNow");
  ASSERT_NE(nullptr, CanUnload);
  EXPECT_TRUE(qmtest::WaitUntil([&] { return CanUnload() == S_OK; }));
}

TEST_F(ResolverTest, AMissingFileOrOneThatIsNotMxfFails) {
  const std::string NotMxf = qmtest::ScratchPath("not_mxf.mxf");
  qmtest::WriteFile(NotMxf, std::vector<uint8_t>(4096, 'x'));
  const std::wstring Rows[] = {qmtest::WindowsPath(NotMxf), qmtest::WindowsPath(qmtest::ScratchPath("missing.mxf"))};
  for (const std::wstring &Path : Rows) {
    SCOPED_TRACE(testing::PrintToString(Path));
    MF_OBJECT_TYPE Type = MF_OBJECT_MEDIASOURCE;
    ComPtr<IUnknown> Object;
    EXPECT_TRUE(FAILED(Resolver->CreateObjectFromURL(Path.c_str(), MF_RESOLUTION_MEDIASOURCE, nullptr, &Type,
                                                     Object.Out())));
    EXPECT_FALSE(Object);
  }
}

} // namespace
