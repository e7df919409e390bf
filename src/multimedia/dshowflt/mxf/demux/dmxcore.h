// The demultiplexer: it opens one MXF file through its input pin, holds the file's structure
// (partitions with their essence ranges, header metadata, index tables per index stream), turns
// the material package into package tracks, one output pin per playable track, and the
// descriptive-metadata tracks of the automation interface.
#pragma once

#include "demuxsink.h"
#include "packagetrack.h"
#include "partitiondata.h"

#include "critsec.h"
#include "qmoleaut.h"

#include "core/identifier.h"
#include "file/indextable.h"
#include "file/klvobject.h"
#include "file/metadata.h"
#include "file/partition.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class CQMMxfDmxInputPin;
class CQMMxfDmxOutputPin;
class CQMMxfDmxMetaTracks;

// Index tables keyed by (IndexSID, BodySID), IndexSID first.
typedef std::map<std::pair<mxfcore::UInt32, mxfcore::UInt32>, mxfcore::IndexTablePtr> IndexTableMap;
typedef std::vector<PartitionDataPtr> PartitionList;
typedef std::vector<PackageTrackPtr> PackageTrackList;
typedef std::vector<TrackSegmentPtr> TrackSegmentList;

class CQMMxfDmxCore {
public:
  // Owner: the media source, which learns of the end of the data and of failures.
  explicit CQMMxfDmxCore(IDemuxSourceSink *Owner);
  CQMMxfDmxCore(const CQMMxfDmxCore &) = delete;
  CQMMxfDmxCore &operator=(const CQMMxfDmxCore &) = delete;
  virtual ~CQMMxfDmxCore();
  // The IMediaSeeking method set, in media time relative to FileStart.
  virtual HRESULT GetCapabilities(DWORD *Capabilities);
  // S_OK when every asked bit is supported (or none is asked), S_FALSE for some, E_FAIL for
  // none; the value is left as it is.
  virtual HRESULT CheckCapabilities(DWORD *Capabilities);
  virtual HRESULT IsFormatSupported(const GUID *Format);
  virtual HRESULT QueryPreferredFormat(GUID *Format);
  virtual HRESULT GetTimeFormat(GUID *Format);
  virtual HRESULT IsUsingTimeFormat(const GUID *Format);
  virtual HRESULT SetTimeFormat(const GUID *Format);
  virtual HRESULT GetDuration(LONGLONG *Duration);
  virtual HRESULT GetStopPosition(LONGLONG *Stop);
  virtual HRESULT GetCurrentPosition(LONGLONG *Current);
  virtual HRESULT ConvertTimeFormat(LONGLONG *Target, const GUID *TargetFormat, LONGLONG Source,
                                    const GUID *SourceFormat);
  // Moves every pin to *Current (clamped to the file) and writes back where they went: the
  // file's start when one pin cannot reach the time. Nothing moves when *Current is where the
  // core stands.
  virtual HRESULT SetPositions(LONGLONG *Current);
  // SetPositions that moves the pins also to where the core stands: for a start at a position,
  // which binds every stream again there.
  HRESULT MoveEveryPin(LONGLONG *Current);
  // Moves one pin to Position (its track's start when it cannot reach it), as SetPositions
  // moves them all: for a stream that joins at the position where the others stand.
  HRESULT SeekPin(CQMMxfDmxOutputPin *Pin, LONGLONG Position);
  virtual HRESULT GetPositions(LONGLONG *Current);
  virtual HRESULT GetAvailable(LONGLONG *Earliest, LONGLONG *Latest);
  // E_INVALIDARG for a rate of 0 or below; the rate changes nothing else.
  virtual HRESULT SetRate(double Rate);
  virtual HRESULT GetRate(double *Rate);
  virtual HRESULT GetPreroll(LONGLONG *Preroll);
  virtual LONG GetPinCount();
  // Null for an index below 0 or not below the count.
  virtual CQMMxfDmxOutputPin *GetPin(LONG Index);

  CQMMxfDmxInputPin *GetInputPin() { return InputPin; }
  CQMMxfDmxMetaTracks *GetMetaTracks() { return MetaTracks; }

  // The file structure of the file the input pin opened: E_FAIL without a readable partition
  // with a Preface in its header metadata.
  HRESULT ReadFileStructure();
  HRESULT ScanPartitions(PartitionList &List);
  HRESULT BuildIndexTables(const PartitionList &List, IndexTableMap &Tables);
  void ReleaseFileState();
  void ReleaseOutputPins();

  // Output pins (one per track whose first essence element maps to a known essence kind).
  HRESULT BuildOutputPins();
  HRESULT BuildPinForTrack(const PackageTrackPtr &Track);
  HRESULT CreatePinFromEssence(const PackageTrackPtr &Track, const mxfcore::KLVObjectPtr &Element);
  // Appends a made pin (its one reference moves to the list) and widens the file's times to
  // its track's.
  void AddOutputPin(CQMMxfDmxOutputPin *Pin);

  // The track builder.
  HRESULT BuildPackageTracks(const mxfcore::PackagePtr &Package, PackageTrackList &Tracks);
  HRESULT AddTrackSegment(const PartitionList &List, const IndexTableMap &Tables, TrackSegmentList &Segments,
                          mxfcore::UInt32 IndexSID, mxfcore::UInt32 BodySID, mxfcore::UInt32 TrackNumber,
                          mxfcore::Int64 Start, mxfcore::Int64 End);
  mxfcore::PackagePtr FindPackageByUMID(const mxfcore::UMID &Wanted) const;
  mxfcore::MDObjectPtr FindEssenceContainerData(const mxfcore::UMID &Wanted) const;
  static mxfcore::TrackPtr FindTrackByID(const mxfcore::PackagePtr &Package, mxfcore::UInt32 TrackID);
  static mxfcore::MDObjectPtr FindDescriptorForTrack(const mxfcore::PackagePtr &Package, mxfcore::UInt32 TrackID);
  HRESULT ComputeMaxElementSize(const PackageTrackPtr &Track);
  // The ends of the track's clips whose Duration was unknown, from the essence the file holds
  // (elements, or for PCM stored bytes, of the pin's format), and the track's end when its own
  // Duration was unknown (tracklength.cpp).
  void MeasureUnknownLengths(PackageTrack &Track, const CQMMxfDmxOutputPin &Pin);
  // Whether a track's one clip plays only part of its essence: it starts past the essence's
  // first edit unit, or its index counts edit units past the clip's end (VBR entries; for CBR,
  // units of FirstLength, the first element's value, in clip-wrapped essence).
  static bool ClipIsPartOfEssence(const TrackSegment &Segment, const CQMMxfDmxOutputPin &Pin,
                                  mxfcore::UInt64 FirstLength);
  // The segment's track number's elements in its body, from one walk of each body for all its
  // track numbers: a body that many clips share is walked once, not once a clip.
  const TrackEssence &MeasuredEssence(const TrackSegment &Segment);

  // CurrentPosition moves on to Time, never back and never beyond StopPosition.
  void UpdateCurrentPosition(mxfcore::Int64 Time);

  // The Identification of the header metadata: the first Identification of the Preface's list
  // that has the item answers.
  std::string GetIdentificationString(const mxfcore::UL &Item) const;
  std::string GetProductVersionText(const mxfcore::UL &Item, const char *Member) const;
  mxfcore::UInt32 GetProductVersionNumber(const mxfcore::UL &Item, const char *Member) const;
  HRESULT GetCompanyName(BSTR *Result);
  HRESULT GetProductName(BSTR *Result);
  HRESULT GetProductUID(BSTR *Result);
  HRESULT GetProductVersionMajor(LONG *Result);
  HRESULT GetProductVersionMinor(LONG *Result);
  HRESULT GetProductVersionPatch(LONG *Result);
  HRESULT GetProductVersionBuild(LONG *Result);
  HRESULT GetProductVersionRelease(LONG *Result);

  CQMMxfDmxMetaTracks *MetaTracks = nullptr;
  CriticalSection SeekLock;
  CriticalSection PositionLock;
  CriticalSection CursorLock;
  CriticalSection ProcessLock;
  CQMMxfDmxInputPin *InputPin = nullptr;
  std::vector<CQMMxfDmxOutputPin *> OutputPins;
  PackageTrackList PackageTracks;
  PartitionList Partitions;
  IndexTableMap IndexTables;
  // MeasuredEssence's walks: by BodySID, then track number.
  std::map<mxfcore::UInt32, std::map<mxfcore::UInt32, TrackEssence>> BodyEssence;
  mxfcore::PartitionPtr MetadataPartition;
  mxfcore::MetadataPtr FileMetadata;
  mxfcore::Int64 FileStart = 0;
  mxfcore::Int64 FileEnd = 0;
  mxfcore::Int64 FileDuration = 0;
  mxfcore::Int64 CurrentPosition = 0;
  mxfcore::Int64 StopPosition = 0;
  double PlaybackRate = 1.0;
  IDemuxSourceSink *OwnerSource = nullptr;

private:
  HRESULT ReadPosition(const mxfcore::Int64 &Field, LONGLONG *Out);
  // The move of SetPositions, SeekLock held.
  void MovePinsLocked(mxfcore::Int64 Wanted);
  mxfcore::MDObjectPtr FindIdentificationItem(const mxfcore::UL &Item) const;
  void AddMetaTrack(const mxfcore::MDObjectPtr &TrackSet, const std::vector<mxfcore::MDObjectPtr> &Components);
  HRESULT AddEssenceTrack(const mxfcore::TrackPtr &Track, const std::vector<mxfcore::MDObjectPtr> &Components,
                          PackageTrackList &Tracks);
};
