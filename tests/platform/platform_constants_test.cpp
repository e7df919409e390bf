// Every constant that the native build declares equals the real headers' value.
#include "qmplatform.h"

#include "qmconstants.h"
#include "qmmath.h"
#include "qmmediaguids.h"
#include "qmmfsample.h"
#include "qmoleaut.h"
#include "qmseeking.h"

#include <ksmedia.h>
#include <uuids.h>
#include <wmcodecdsp.h>

#include "muldiv_cases.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(PlatformConstants, ResultCodesMatchTheHeaders) {
#define QM_CHECK_HRESULT(name, value) \
  EXPECT_EQ(static_cast<HRESULT>(name), static_cast<HRESULT>(value##u)) << #name;
  QM_PLATFORM_HRESULTS(QM_CHECK_HRESULT)
#undef QM_CHECK_HRESULT
}

TEST(PlatformConstants, GuidsMatchTheHeaders) {
#define QM_CHECK_GUID(name, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7) \
  {                                                                      \
    const GUID Ours = {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}};    \
    EXPECT_EQ(std::memcmp(&Ours, &name, sizeof(GUID)), 0) << #name;      \
  }
  QM_PLATFORM_GUIDS(QM_CHECK_GUID)
#undef QM_CHECK_GUID
}

TEST(PlatformConstants, SeekingFlagsMatchTheHeaders) {
#define QM_CHECK_SEEKING_FLAG(name, value) EXPECT_EQ(static_cast<DWORD>(name), static_cast<DWORD>(value)) << #name;
  QM_PLATFORM_SEEKING_FLAGS(QM_CHECK_SEEKING_FLAG)
#undef QM_CHECK_SEEKING_FLAG
}

// Our FourCC subtypes equal the header names they have (the J2K one has none).
TEST(PlatformConstants, FourCCSubtypesMatchTheirHeaderNames) {
  EXPECT_TRUE(QMSUBTYPE_ALAW == KSDATAFORMAT_SUBTYPE_ALAW);
  EXPECT_TRUE(QMSUBTYPE_MP3 == MFAudioFormat_MP3);
  EXPECT_TRUE(QMSUBTYPE_MP4V == MFVideoFormat_MP4V);
  EXPECT_TRUE(QMSUBTYPE_H264 == MEDIASUBTYPE_h264);
}

// Our MulDiv is the native build's; here the real one must agree with it on every row.
TEST(PlatformConstants, MulDivMatchesTheRealCall) {
  for (const MulDivCase &C : MulDivCases) {
    SCOPED_TRACE(::testing::Message() << C.Number << " x " << C.Numerator << " / " << C.Denominator);
    EXPECT_EQ(::MulDiv(C.Number, C.Numerator, C.Denominator),
              qmplatform::RoundedMulDiv(C.Number, C.Numerator, C.Denominator));
  }
}

} // namespace
