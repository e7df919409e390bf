// One elementary stream of the demultiplexer: its essence kind and media type, its own cursor
// over the track's essence elements, and the samples it fills for the stream bound to it.
#pragma once

#include "demuxsink.h"
#include "essencekinds.h"
#include "packagetrack.h"

#include "mediatype.h"
#include "qmsync.h"

class CQMMxfDmxCore;

class CQMMxfDmxOutputPin {
public:
  // One reference, held by the core's list. The cursor starts at the track's first element.
  CQMMxfDmxOutputPin(CQMMxfDmxCore *Owner, const PackageTrackPtr &Track);
  CQMMxfDmxOutputPin(const CQMMxfDmxOutputPin &) = delete;
  CQMMxfDmxOutputPin &operator=(const CQMMxfDmxOutputPin &) = delete;
  virtual ~CQMMxfDmxOutputPin() {}

  // S_OK when the major type, subtype and format type are the pin's, else S_FALSE.
  virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE *Type);
  // Index 0: a copy of the pin's media type with its own format block. E_INVALIDARG below 0,
  // MF_E_NO_MORE_TYPES above.
  virtual HRESULT GetMediaType(LONG Index, MediaTypeRecord *Type);

  // The cursor at the track's first element: its first segment, that segment's first partition
  // and where that partition's elements begin (the partition's own cursor restarts).
  void PlaceCursorAtFirstElement();

  LONG AddRef() { return InterlockedIncrement(&PinRefCount); }
  // Deletes the pin when the last reference goes.
  LONG Release() {
    const LONG Left = InterlockedDecrement(&PinRefCount);
    if (Left == 0) delete this;
    return Left;
  }

  EssenceKind PinKind = EssenceKind::WavePcm;
  mxfcore::UInt32 StoredBits = 0;
  bool DiscontinuityPending = true;
  bool EndedBeforeZero = false;
  CQMMxfDmxCore *OwnerCore;
  IDemuxStreamSink *BoundStream = nullptr;
  MediaTypeRecord PinMediaType;
  mxfcore::Int64 EditUnitDuration = 0;
  // Frames, edit units or (PCM) bytes delivered since the last restart.
  mxfcore::Int64 SampleIndex = 0;
  mxfcore::Int64 TimeBase = 0;
  mxfcore::Int64 TrackStartTime;
  PackageTrackPtr PinTrack;
  // The next element: segment and partition by their place in the track's lists, and its file
  // position in that partition.
  size_t SegmentCursor = 0;
  size_t PartitionCursor = 0;
  mxfcore::Int64 ElementPosition = 0;
  // Clip-wrapped sound: the stored bytes of each piece (0 for frame-wrapped essence).
  mxfcore::UInt64 PcmPieceBytes = 0;
  volatile LONG PinRefCount = 1;
  bool RestartPending = false;
};
