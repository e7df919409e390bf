#include "openpin.h"

namespace qmtest {

CQMMxfDmxOutputPin *PinOfKind(const ConnectedCore &Opened, EssenceKind Kind) {
  if (Opened.Result != S_OK || !Opened.Core) return nullptr;
  for (CQMMxfDmxOutputPin *Pin : Opened.Core->OutputPins)
    if (Pin->PinKind == Kind) return Pin;
  return nullptr;
}

CQMMxfDmxOutputPin *OpenPin(const std::string &BaseName, EssenceKind Kind, ConnectedCore &Opened) {
  Opened = ConnectFixture(BaseName);
  return PinOfKind(Opened, Kind);
}

} // namespace qmtest
