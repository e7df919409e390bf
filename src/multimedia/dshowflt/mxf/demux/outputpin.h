// One elementary stream of the demultiplexer: its essence kind and media type, its own cursor
// over the track's essence elements, and the samples it fills for the stream bound to it.
#pragma once

#include "demuxsink.h"
#include "dmxcore.h"
#include "essencekinds.h"
#include "packagetrack.h"

#include "mediatype.h"
#include "qmsync.h"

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

  // Under the core's ProcessLock: the filling loop when a stream is bound, else S_FALSE.
  HRESULT ProcessRequest();
  // The stream that takes this pin's samples; the next request restarts the pin.
  HRESULT BindStream(IDemuxStreamSink *Stream);
  // Fills and hands over samples while the stream wants them; at the end of the data or on a
  // failure every stream is ended (a failure also as an error event).
  virtual HRESULT DoBufferProcessingLoop();
  // One sample from the next piece (PlaceNextPiece) into the sample's buffer, which must hold
  // the piece whole (E_INVALIDARG otherwise): S_OK, S_FALSE at the end of the data, or a failure.
  virtual HRESULT FillSample(IMFSample *Sample);
  // Under the core's CursorLock: the next piece of the track (its element, for clip-wrapped
  // sound one piece of it, for clip-wrapped pictures one edit unit) and the bytes it will hold,
  // bounded by the file's length. The piece stays placed until FillSample reads it (every seek
  // waits for the ProcessLock the filling loop holds). S_FALSE at the end of the data, E_OUTOFMEMORY for a piece of 4 GiB or more.
  HRESULT PlaceNextPiece(DWORD *Bytes);
  // A discontinuity next, the clock back to the time base of the cursor's track time.
  virtual HRESULT Restart();
  // The pin's next element of its track, or null at the track's end.
  mxfcore::KLVObjectPtr NextEssenceElement();
  // The same into Handle, whose object is used again when nothing else holds it (the sample
  // path makes no handle per element); false, Handle untouched, at the track's end.
  bool StepToNextElement(mxfcore::KLVObjectPtr &Handle);

  // Moves the cursor to the element of Time (the track's timeline, as FileStart) through the
  // index tables (pinseek.cpp): for the predicted kinds the key frame at or before it, for
  // clip-wrapped sound the sample frame and for clip-wrapped pictures the edit unit inside the
  // element; a time at or past the track's end
  // takes its last instant. TrackStartTime becomes the time reached. False when the track's
  // segment there has no usable index table (nothing is moved then).
  bool SeekTo(mxfcore::Int64 Time);
  // Frame-wrapped sound stamped by its frames (soundframeseek.cpp): a seek counts the frames of
  // the elements from the track's first, and lands on the element that playback starts at or
  // before Time (the last one past its end). A track of several clips counts within the clip
  // of Time (PlaceInClipByFrames).
  bool IsFrameClocked() const;
  bool SeekByFrames(mxfcore::Int64 Time);

  // The core's seeking method set, for the pin's callers.
  HRESULT GetCapabilities(DWORD *Capabilities) { return OwnerCore->GetCapabilities(Capabilities); }
  HRESULT CheckCapabilities(DWORD *Capabilities) { return OwnerCore->CheckCapabilities(Capabilities); }
  HRESULT IsFormatSupported(const GUID *Format) { return OwnerCore->IsFormatSupported(Format); }
  HRESULT QueryPreferredFormat(GUID *Format) { return OwnerCore->QueryPreferredFormat(Format); }
  HRESULT GetTimeFormat(GUID *Format) { return OwnerCore->GetTimeFormat(Format); }
  HRESULT IsUsingTimeFormat(const GUID *Format) { return OwnerCore->IsUsingTimeFormat(Format); }
  HRESULT SetTimeFormat(const GUID *Format) { return OwnerCore->SetTimeFormat(Format); }
  HRESULT GetDuration(LONGLONG *Duration) { return OwnerCore->GetDuration(Duration); }
  HRESULT GetStopPosition(LONGLONG *Stop) { return OwnerCore->GetStopPosition(Stop); }
  HRESULT GetCurrentPosition(LONGLONG *Current) { return OwnerCore->GetCurrentPosition(Current); }
  HRESULT ConvertTimeFormat(LONGLONG *Target, const GUID *TargetFormat, LONGLONG Source, const GUID *SourceFormat) {
    return OwnerCore->ConvertTimeFormat(Target, TargetFormat, Source, SourceFormat);
  }
  // Only the current position is passed on; the flags and the stop are not used.
  HRESULT SetPositions(LONGLONG *Current, DWORD, LONGLONG *, DWORD) { return OwnerCore->SetPositions(Current); }
  HRESULT GetPositions(LONGLONG *Current, LONGLONG *) { return OwnerCore->GetPositions(Current); }
  HRESULT GetAvailable(LONGLONG *Earliest, LONGLONG *Latest) { return OwnerCore->GetAvailable(Earliest, Latest); }
  HRESULT SetRate(double Rate) { return OwnerCore->SetRate(Rate); }
  HRESULT GetRate(double *Rate) { return OwnerCore->GetRate(Rate); }
  HRESULT GetPreroll(LONGLONG *Preroll) { return OwnerCore->GetPreroll(Preroll); }

  // The cursor at the track's first element: its first segment, that segment's first partition
  // and where that partition's elements begin (the partition's own cursor restarts).
  void PlaceCursorAtFirstElement();
  // The cursor before the first element of a segment's body (its first partition's).
  void PlaceCursorAtSegmentStart(size_t Segment);
  // Sound whose stored frames follow one another (wave PCM): the stored bytes of one sample
  // frame (every channel), else 0; and the sample rate of sound pins (0 for pictures).
  mxfcore::Int64 StoredFrameBytes() const { return static_cast<mxfcore::Int64>(PinFacts.StoredFrameBytes); }
  mxfcore::UInt32 SamplesPerSecond() const { return PinFacts.SamplesPerSecond; }

  LONG AddRef() { return PinRefCount.AddRef(); }
  // Deletes the pin when the last reference goes.
  LONG Release() { return PinRefCount.Release(this); }

  EssenceKind PinKind = EssenceKind::WavePcm;
  mxfcore::UInt32 StoredBits = 0;
  // The mapping's facts of the pin's samples (PCM or not, frame bytes, rates, clock): what
  // playing and seeking read instead of the format block.
  PlayFacts PinFacts;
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
  // Clip-wrapped sound: the stored bytes of each piece (0 for frame-wrapped essence), the
  // element being read and the bytes of its value already delivered.
  mxfcore::UInt64 PcmPieceBytes = 0;
  mxfcore::KLVObjectPtr CurrentElement;
  mxfcore::UInt64 PieceOffset = 0;
  // Clip-wrapped pictures with an index: each sample is one edit unit of the clip, cut where
  // the index puts it in the clip's essence (the values of the track's elements one after
  // another, from the first byte of the first). PieceUnit is the next sample's edit unit,
  // ElementStreamStart where CurrentElement's value starts in that essence.
  bool CutsByIndex = false;
  mxfcore::Int64 PieceUnit = 0;
  mxfcore::UInt64 ElementStreamStart = 0;
  // Clip-wrapped pictures without an index: the element is one sample of the clip's edit units.
  mxfcore::UInt64 UnitsPerElement = 1;
  // Decides how a picture track's elements become samples, from its first element (editunits.cpp):
  // cut by the index, one sample per element, or (S_FALSE) no stream for a clip-wrapped element
  // too large for one sample; *BufferSize is the track's estimate (for pictures cut by the index,
  // the first unit's bytes).
  HRESULT ShapePictureSamples(const mxfcore::KLVObjectPtr &First, mxfcore::Int64 *BufferSize);
  // The first and the end byte of edit unit Unit in the clip's essence by Index (End: INT64_MAX
  // when the unit is the index's last); false when the index has no such unit.
  bool EditUnitRange(mxfcore::IndexTable &Index, mxfcore::Int64 Unit, mxfcore::Int64 *Start,
                     mxfcore::Int64 *End) const;
  // Some writers count a clip-wrapped element's index offsets from its key, not its value: the
  // key and length bytes that each offset then holds more (the first unit's offset 0, the key
  // itself, stands for the value's first byte); 0 for offsets counted from the value.
  mxfcore::Int64 IndexKeyBytes = 0;
  // A track of several clips, or of one clip of part of its essence, plays each clip's own span
  // of the essence, from the clip's start to its end, not the whole essence the clip points
  // into: the span's segment, where that segment starts on the track, and what is left of it
  // (in the pin's SpanMeasure).
  bool SpanStarted = false;
  size_t SpanSegment = 0;
  mxfcore::Int64 SpanTrackStart = 0;
  mxfcore::UInt64 SpanLeft = 0;
  // A track of one clip plays its span when the clip is only part of its essence.
  bool ClipIsPart = false;
  bool PlaysSpans() const;
  // What SpanLeft counts: stored bytes (PCM, pictures cut by the index), elements (frame-wrapped
  // pictures, D-10 sound and A-law: one an edit unit), or sound frames (MPEG audio and AC-3, as
  // playback stamps them).
  enum class SpanMeasure { StoredBytes, Elements, SoundFrames };
  SpanMeasure SpanCounts() const;
  bool SpansCountElements() const { return SpanCounts() == SpanMeasure::Elements; }
  // The span of Segment, which starts at SegmentTrackStart on the track, from the cursor, with
  // Left of it to play.
  void SetSpan(size_t Segment, mxfcore::Int64 SegmentTrackStart, mxfcore::UInt64 Left);
  // Frame-clocked sound of several clips (soundframeseek.cpp): the cursor before the element of
  // Segment's clip that playback starts at or before the essence time Time, but not before the
  // clip's first frame; the clip's span of frames from there, and TrackStartTime that element's
  // time on the track. False (an empty span) when the clip holds no element from there.
  bool PlaceInClipByFrames(size_t Segment, mxfcore::Int64 SegmentTrackStart, mxfcore::Int64 Time);
  // The cursor at the start of Segment's span, which starts at SegmentTrackStart on the track,
  // or of the first later one that is not empty; false (the cursor at the end) when none is
  // left. The pin's time base stays, unless empty spans were passed over: then the samples are
  // timed from the span reached (TimeFromSpanStart).
  bool StartSpan(size_t Segment, mxfcore::Int64 SegmentTrackStart);
  bool StartNextSpan();
  // A clip whose essence ended before the clip did leaves a gap on the track: the next span's
  // samples are timed from where that span starts, not on from the short clip's last sample.
  void TimeFromSpanStart();
  // Clips found by counting the track's elements from the body's start (no index): where the
  // last count stopped, so that clips played in order count on from there instead of from the
  // start again (n clips on m elements cost about m steps, not n x m). The body and track
  // number counted, the cursor before the element reached, and what came before it (elements,
  // PCM sample frames or sound frames: one measure for a pin's kind).
  struct CountedPlace {
    bool Known = false;
    mxfcore::UInt32 BodySID = 0;
    mxfcore::UInt32 TrackNumber = 0;
    size_t Partition = 0;
    mxfcore::Int64 Position = 0;
    mxfcore::UInt64 Count = 0;
  };
  CountedPlace LastCounted;
  // The cursor before Segment's track elements where a count up to Wanted may start: the last
  // count's place when it lies in the same body at or before Wanted, else the body's first
  // element; *Count what comes before the cursor.
  void StartCount(size_t Segment, mxfcore::UInt64 Wanted, mxfcore::UInt64 *Count);
  // The last count reached Count before the element at Partition/Position of Segment's body.
  void RememberCount(size_t Segment, size_t Partition, mxfcore::Int64 Position, mxfcore::UInt64 Count);
  // The partition whose element list the cursor used last.
  PartitionDataPtr ListedIn;
  InterlockedRefCount PinRefCount{1};
  bool RestartPending = false;

private:
  // The pin's next element of its track in the partition the cursor stands in, from At.
  bool NextInPartition(PartitionData &Data, mxfcore::UInt32 TrackNumber, mxfcore::Int64 At,
                       mxfcore::KLVObjectPtr &Handle);
  // Whether no other pin's cursor uses the partition's element list.
  bool AloneIn(const PartitionData &Data) const;
  // Gives back the element list of a partition that the cursor left and no other pin stands in.
  void LeavePartition(PartitionData &Data);
  // Clip-wrapped pictures cut by the index: CurrentElement and PieceOffset at edit unit
  // PieceUnit, *Bytes its size within the element; false at the end of the clip's essence.
  bool PlaceEditUnit(mxfcore::UInt64 *Bytes);
  // Every stream ended after a fill's outcome: S_OK for the end of the data, else Result (also
  // queued as an error event).
  HRESULT EndStreams(HRESULT Result);
  // Clean point, time, duration and the clock's advance of a filled sample.
  void StampSample(IMFSample *Sample, const SampleRules &Stamp);
};

// Whether a KLV key (its SMPTE prefix) starts at Position of File (pinseek.cpp).
bool IsKeyAt(const mxfcore::MXFFilePtr &File, mxfcore::Int64 Position);
