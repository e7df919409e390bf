// Media Foundation for the length of a test program's scope: MFStartup first and MFShutdown
// last in the windows build; natively the sample layer needs neither.
#pragma once

namespace qmtest {

class MediaFoundationScope {
public:
  MediaFoundationScope();
  ~MediaFoundationScope();
  MediaFoundationScope(const MediaFoundationScope &) = delete;
  MediaFoundationScope &operator=(const MediaFoundationScope &) = delete;

  bool Started() const { return Ok; }

private:
  bool Ok = false;
};

} // namespace qmtest
