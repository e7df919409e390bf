// One elementary stream of the demultiplexer. Only what the core needs to own and count its
// pins is here so far; the media types, sample filling and seeking come with their code.
#pragma once

#include "packagetrack.h"

#include "qmsync.h"

class CQMMxfDmxCore;

class CQMMxfDmxOutputPin {
public:
  // One reference, held by the core's list.
  CQMMxfDmxOutputPin(CQMMxfDmxCore *Owner, const PackageTrackPtr &Track)
      : OwnerCore(Owner), TrackStartTime(Track ? Track->TrackStart : 0), PinTrack(Track) {}
  CQMMxfDmxOutputPin(const CQMMxfDmxOutputPin &) = delete;
  CQMMxfDmxOutputPin &operator=(const CQMMxfDmxOutputPin &) = delete;
  virtual ~CQMMxfDmxOutputPin() {}

  LONG AddRef() { return InterlockedIncrement(&PinRefCount); }
  // Deletes the pin when the last reference goes.
  LONG Release() {
    const LONG Left = InterlockedDecrement(&PinRefCount);
    if (Left == 0) delete this;
    return Left;
  }

  mxfcore::Int32 PinKind = 0;
  CQMMxfDmxCore *OwnerCore;
  mxfcore::Int64 TrackStartTime;
  PackageTrackPtr PinTrack;
  volatile LONG PinRefCount = 1;
};
