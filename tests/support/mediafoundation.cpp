/*
 * Starts Media Foundation on construction and shuts it down on destruction in the Windows build;
 * elsewhere the scope does no work and reports success.
 */
#include "mediafoundation.h"

#include "qmmfsample.h"

namespace qmtest {

std::unique_ptr<MediaFoundationScope> MediaFoundationTest::Scope;

#ifdef _WIN32
MediaFoundationScope::MediaFoundationScope() : Ok(SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_FULL))) {}
MediaFoundationScope::~MediaFoundationScope() {
  if (Ok) MFShutdown();
}
#else
MediaFoundationScope::MediaFoundationScope() : Ok(true) {}
MediaFoundationScope::~MediaFoundationScope() = default;
#endif

} // namespace qmtest
