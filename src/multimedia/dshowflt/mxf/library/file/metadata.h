// Typed views of the header-metadata sets that form the package tree: the Preface, its packages,
// their tracks and the structural components of each track's sequence.
#pragma once

#include "../core/identifier.h"
#include "../core/mxftypes.h"
#include "../core/refcount.h"
#include "mdobject.h"

#include <cstddef>
#include <list>
#include <string>

namespace mxfcore {

class Metadata;
class Package;
class Track;
class Component;
class SourceClip;
class TimecodeComponent;
class DMSegment;

typedef ParentPtr<Package> PackageParent;
typedef ParentPtr<Track> TrackParent;

// Each handle can also be made from a set: it then holds the set's wrapper when that wrapper is
// of its class, else nothing. That conversion is explicit, since it is a look-up and not a copy.
class MetadataPtr : public SmartPtr<Metadata> {
public:
  MetadataPtr() {}
  MetadataPtr(std::nullptr_t) {}
  MetadataPtr(IRefCount<Metadata> *Object) : SmartPtr<Metadata>(Object) {}
  MetadataPtr(const SmartPtr<Metadata> &Other) : SmartPtr<Metadata>(Other) {}
  explicit MetadataPtr(const MDObjectPtr &Set);
};

class PackagePtr : public SmartPtr<Package> {
public:
  PackagePtr() {}
  PackagePtr(std::nullptr_t) {}
  PackagePtr(IRefCount<Package> *Object) : SmartPtr<Package>(Object) {}
  PackagePtr(const SmartPtr<Package> &Other) : SmartPtr<Package>(Other) {}
  explicit PackagePtr(const MDObjectPtr &Set);
};

class TrackPtr : public SmartPtr<Track> {
public:
  TrackPtr() {}
  TrackPtr(std::nullptr_t) {}
  TrackPtr(IRefCount<Track> *Object) : SmartPtr<Track>(Object) {}
  TrackPtr(const SmartPtr<Track> &Other) : SmartPtr<Track>(Other) {}
  explicit TrackPtr(const MDObjectPtr &Set);
};

// The set's wrapper as a C, or null when the set has none or one of another class.
template <class C> C *WrapperOf(const MDObjectPtr &Set) {
  return Set && Set->Wrapper ? dynamic_cast<C *>(Set->Wrapper) : nullptr;
}

// A counted pointer to one kind of component. The count of every component lives in its
// RefCount<Component> part, so a SmartPtr<SourceClip> of its own cannot exist: the handle is a
// SmartPtr<Component> that holds only objects of class C. Every way of storing a target (the
// constructors, assignment, and Assign reached through the base class) ends in the checked Assign
// below, which stores null for a component of any other class; reading the target back as a C is
// then a cast on an object already checked.
template <class C> class ComponentHandle : public SmartPtr<Component> {
public:
  ComponentHandle() {}
  ComponentHandle(std::nullptr_t) {}
  ComponentHandle(C *Object) { Assign(Object); }
  ComponentHandle(const ComponentHandle &Other) : SmartPtr<Component>() { Assign(Other.GetRef()); }
  // The other handle's component when it is a C, else null.
  explicit ComponentHandle(const SmartPtr<Component> &Any) { Assign(Any.GetRef()); }
  explicit ComponentHandle(const MDObjectPtr &Set) { Assign(WrapperOf<C>(Set)); }

  ComponentHandle &operator=(const ComponentHandle &Other) {
    Assign(Other.GetRef());
    return *this;
  }
  ComponentHandle &operator=(C *Object) {
    Assign(Object);
    return *this;
  }
  ComponentHandle &operator=(std::nullptr_t) {
    Assign(nullptr);
    return *this;
  }

  void Assign(IRefCount<Component> *Object) override {
    if (Object && !dynamic_cast<C *>(Object->GetPtr())) Object = nullptr;
    SmartPtr<Component>::Assign(Object);
  }

  C *GetPtr() const { return static_cast<C *>(SmartPtr<Component>::GetPtr()); }
  C *operator->() const { return GetPtr(); }
  C &operator*() const { return *GetPtr(); }
};

typedef ComponentHandle<SourceClip> SourceClipPtr;
typedef ComponentHandle<TimecodeComponent> TimecodeComponentPtr;
typedef ComponentHandle<DMSegment> DMSegmentPtr;

// The wrapper of a Preface: the packages that its content storage holds.
class Metadata : public ObjectInterface, public RefCount<Metadata> {
public:
  explicit Metadata(const MDObjectPtr &Preface);
  Metadata(const Metadata &) = delete;
  Metadata &operator=(const Metadata &) = delete;
  ~Metadata() override;

  // Null unless the set is a Preface; a set already wrapped gives its wrapper.
  static MetadataPtr Parse(const MDObjectPtr &Set);
  // The Preface's PrimaryPackage, else the first material package; null when none is wrapped.
  PackagePtr GetPrimaryPackage() const;

  std::list<PackagePtr> Packages;
  std::string ParseTime;
};

class Package : public ObjectInterface, public RefCount<Package> {
public:
  explicit Package(const MDObjectPtr &Set);
  Package(const Package &) = delete;
  Package &operator=(const Package &) = delete;
  ~Package() override;

  static PackagePtr Parse(const MDObjectPtr &Set);

  std::list<TrackPtr> Tracks;
  UInt32 HighestTrackID = 0;
};

class Track : public ObjectInterface, public RefCount<Track> {
public:
  explicit Track(const MDObjectPtr &Set);
  Track(const Track &) = delete;
  Track &operator=(const Track &) = delete;
  ~Track() override;

  static TrackPtr Parse(const MDObjectPtr &Set);
  // Sums the durations of the sequence's components into the sequence's duration; -1 (written
  // as the distinguished value) when any is unknown.
  Int64 UpdateDuration();

  // Only source clips, timecode components and descriptive-metadata segments, in sequence order.
  std::list<SmartPtr<Component>> Components;
  PackageParent Parent;
};

class Component : public ObjectInterface, public RefCount<Component> {
public:
  explicit Component(const MDObjectPtr &Set);
  Component(const Component &) = delete;
  Component &operator=(const Component &) = delete;
  ~Component() override;

  // Only a source clip can point at a package: the others change nothing and return false.
  virtual bool LinkToPackageID(const UMIDPtr &PackageID, UInt32 TrackID, Int64 StartPosition = 0);
  virtual bool LinkToTrack(const TrackPtr &SourceTrack, Int64 StartPosition = 0);
  // A negative duration means unknown.
  virtual void SetDuration(Int64 Duration);

  TrackParent Parent;
};

class SourceClip : public Component {
public:
  explicit SourceClip(const MDObjectPtr &Set) : Component(Set) {}
  ~SourceClip() override {}

  static SourceClipPtr Parse(const MDObjectPtr &Set);

  bool LinkToPackageID(const UMIDPtr &PackageID, UInt32 TrackID, Int64 StartPosition = 0) override;
  bool LinkToTrack(const TrackPtr &SourceTrack, Int64 StartPosition = 0) override;
};

class TimecodeComponent : public Component {
public:
  explicit TimecodeComponent(const MDObjectPtr &Set) : Component(Set) {}
  ~TimecodeComponent() override {}

  static TimecodeComponentPtr Parse(const MDObjectPtr &Set);
};

class DMSegment : public Component {
public:
  explicit DMSegment(const MDObjectPtr &Set) : Component(Set) {}
  ~DMSegment() override {}

  static DMSegmentPtr Parse(const MDObjectPtr &Set);
};

// The system clock in UTC as "YYYY-MM-DD hh:mm:ss.mmm" (with 'T' between date and time in the
// strict form); the milliseconds are rounded down to a multiple of 4.
std::string TimestampNow(bool StrictISO = false);
// The same text for a time given in milliseconds since 1970-01-01 00:00:00 UTC.
std::string TimestampFromMilliseconds(Int64 MillisecondsSinceEpoch, bool StrictISO = false);

} // namespace mxfcore
