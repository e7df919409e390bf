// BSTRs back to UTF-8 for comparing with ffprobe's views, and a holder that frees them.
#pragma once

#include "qmoleaut.h"

#include <string>

namespace qmtest {

// Surrogate pairs are joined; a lone surrogate gives U+FFFD.
std::string Utf8Of(const BSTR Text);

class BstrHold {
public:
  BstrHold() {}
  ~BstrHold() { SysFreeString(Text); }
  BstrHold(const BstrHold &) = delete;
  BstrHold &operator=(const BstrHold &) = delete;
  BSTR *Out() {
    SysFreeString(Text);
    Text = nullptr;
    return &Text;
  }
  std::string Utf8() const { return Utf8Of(Text); }
  BSTR Get() const { return Text; }

private:
  BSTR Text = nullptr;
};

} // namespace qmtest
