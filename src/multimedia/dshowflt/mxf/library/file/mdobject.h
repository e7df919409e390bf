// Metadata objects: one item, local set, pack, batch or array of a file, made from a dictionary
// class, with its ordered children, its source and the coding of its value to and from bytes.
#pragma once

#include "../core/datachunk.h"
#include "../core/identifier.h"
#include "../core/mdotype.h"
#include "../core/mdvalue.h"
#include "../core/primer.h"
#include "../core/refcount.h"
#include "mxffile.h"

#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace mxfcore {

class MDObject;
class ObjectInterface;
typedef ParentPtr<MDObject> MDObjectParent;
typedef ParentPtr<MXFFile> MXFFileParent;

class MDObjectPtr : public SmartPtr<MDObject> {
public:
  MDObjectPtr() {}
  MDObjectPtr(std::nullptr_t) {}
  MDObjectPtr(IRefCount<MDObject> *Object) : SmartPtr<MDObject>(Object) {}
  MDObjectPtr(const SmartPtr<MDObject> &Other) : SmartPtr<MDObject>(Other) {}

  // Null when nothing is held or there is no such child.
  MDObjectPtr ChildByUL(const UL &Label) const;
};

class FlatValue;
struct FlatPart;

// The children of an object, each pair with a copy of the child's label taken when it was
// added. An object read from a file may keep its value's bytes instead and make its children
// only when they are asked for (it is flat): every access here makes them first, so that
// callers never see the difference.
class MDObjectChildList : private std::list<std::pair<UL, MDObjectPtr>> {
  typedef std::list<std::pair<UL, MDObjectPtr>> List;

public:
  using List::const_iterator;
  using List::const_reference;
  using List::const_reverse_iterator;
  using List::iterator;
  using List::reference;
  using List::reverse_iterator;
  using List::size_type;
  using List::value_type;

  MDObjectChildList() {}
  MDObjectChildList(const MDObjectChildList &) = delete;
  MDObjectChildList &operator=(const MDObjectChildList &) = delete;
  ~MDObjectChildList();

  iterator begin() { return Made().begin(); }
  iterator end() { return Made().end(); }
  const_iterator begin() const { return Made().begin(); }
  const_iterator end() const { return Made().end(); }
  const_iterator cbegin() const { return Made().cbegin(); }
  const_iterator cend() const { return Made().cend(); }
  reverse_iterator rbegin() { return Made().rbegin(); }
  reverse_iterator rend() { return Made().rend(); }
  const_reverse_iterator rbegin() const { return Made().rbegin(); }
  const_reverse_iterator rend() const { return Made().rend(); }
  reference front() { return Made().front(); }
  reference back() { return Made().back(); }
  const_reference front() const { return Made().front(); }
  const_reference back() const { return Made().back(); }
  // A flat object knows how many children it stands for without making them.
  size_type size() const;
  bool empty() const { return size() == 0; }

  // Dropping every child drops a flat value too: nothing is made for it.
  void clear();
  iterator erase(const_iterator Where) { return Made().erase(Where); }
  iterator erase(const_iterator First, const_iterator Last) { return Made().erase(First, Last); }
  iterator insert(const_iterator Where, const value_type &Entry) { return Made().insert(Where, Entry); }
  void push_back(const value_type &Entry) { Made().push_back(Entry); }
  void pop_back() { Made().pop_back(); }
  template <class... Args> reference emplace_back(Args &&...Parts) {
    return Made().emplace_back(std::forward<Args>(Parts)...);
  }

  bool IsFlat() const { return Pending != nullptr; }

private:
  friend class MDObject;
  List &Made() {
    if (Pending) MakeChildren();
    return *this;
  }
  const List &Made() const {
    if (Pending) MakeChildren();
    return *this;
  }
  void MakeChildren() const;

  // Owned; null once the children are made.
  mutable FlatValue *Pending = nullptr;
};

class MDObject : public RefCount<MDObject> {
public:
  explicit MDObject(const ULPtr &Label);
  explicit MDObject(const UL &Label);
  // Through the given primer, else (and for tags it lacks) the program-wide one.
  MDObject(Tag ObjectTag, const PrimerPtr &UsePrimer);
  explicit MDObject(const MDOTypePtr &Class);
  MDObject(const MDObject &) = delete;
  MDObject &operator=(const MDObject &) = delete;
  // Its watchers (the children's back pointers first of all) are let go before the members
  // die, so that a set of many children is taken apart in one pass.
  ~MDObject() override { ClearAllParentPtrs(); }

  // Children
  MDObjectPtr ChildByUL(const UL &Label) const;
  MDObjectPtr ChildByName(const std::string &ChildName) const;
  void AppendChild(const MDObjectPtr &Child);
  MDObjectPtr AddChildObject(const MDObjectPtr &Child, bool Replace = false);
  MDObjectPtr AddChildByUL(const UL &Label, bool Reuse = true);

  // Item setters (the structural wrappers use them)
  void SetChildInt64(const UL &Label, Int64 NewValue);
  void SetChildUInt(const UL &Label, UInt32 NewValue);
  void SetChildValue(const UL &Label, const DataChunk &Bytes);
  void CopyChildValue(const UL &Label, const MDObjectPtr &Source);
  bool SetChildDValue(const UL &Label);
  MDObjectPtr GetLink() const { return MDObjectPtr(LinkedObject); }

  // Names and positions
  std::string PathName() const;
  Int64 AbsoluteLocation() const;
  std::string SourceName() const;
  std::string SourceLocationText() const;
  void SetFileSource(const MXFFilePtr &SourceFile, Int64 FileLocation, UInt32 KeyAndLengthSize);

  // Byte 7 (the version byte) is not compared.
  bool IsTypeOrDerived(const UL &Label) const;

  // Typed getters: a missing child gives the default, a child without value 0 (or "").
  UInt32 GetUInt(UInt32 Default = 0) const;
  UInt64 GetUInt64Value(UInt64 Default = 0) const;
  std::string GetString(const std::string &Default = std::string()) const;
  UInt32 GetUIntByUL(const UL &Label, UInt32 Default = 0) const;
  Int64 GetInt64ByUL(const UL &Label, Int64 Default = 0) const;
  Int32 GetIntByUL(const UL &Label, Int32 Default = 0) const;
  std::string GetStringByUL(const UL &Label, const std::string &Default = std::string()) const;
  UInt32 GetUIntByName(const std::string &ChildName, UInt32 Default = 0) const;
  Int32 GetIntByName(const std::string &ChildName, Int32 Default = 0) const;
  std::string GetStringByName(const std::string &ChildName, const std::string &Default = std::string()) const;
  // A new chunk with a copy of the value's bytes; empty for an object without value.
  DataChunkPtr GetValueData() const;

  // Distinguished values and modified flags
  bool EqualsDValue() const;
  bool LoadDValue();
  void ClearModifiedTree();

  // Value coding (mdobject_value.cpp)
  static UInt32 ReadKey(Int32 Format);
  static UInt32 ReadLength(Int32 Format, UInt32 Size, const UInt8 *Buffer, Int64 &ReadLen);
  // EntriesRaw: the index entry arrays of a set keep their bytes in RawValue and make no
  // objects (index tables read them straight from there).
  UInt32 ReadValue(const UInt8 *Buffer, UInt32 Size, const PrimerPtr &UsePrimer = PrimerPtr(),
                   bool EntriesRaw = false);
  // As ReadValue; a set of fixed-size items, or a pack of them, may instead keep the bytes
  // (Holder keeps them alive) and make its children when they are first asked for.
  // Targets, when given, gets the 16-byte identities of the reference-target items of a set
  // kept flat, in item order (the links of a flat set are made from them).
  UInt32 ReadValueKeeping(const DataChunkPtr &Holder, const UInt8 *Buffer, UInt32 Size,
                          const PrimerPtr &UsePrimer = PrimerPtr(), bool EntriesRaw = false,
                          std::vector<const UInt8 *> *Targets = nullptr);
  // For reading only: the child with the label, or for a flat object one made apart from it as
  // its read would make it (with this object as its parent), the object staying flat.
  MDObjectPtr ItemCopyByUL(const UL &Label) const;
  // For reading only: when this object is flat and its child with the label is kept as bytes
  // (an index entry array read with EntriesRaw), those bytes, which live as long as this
  // object stays flat; false otherwise.
  bool FlatRawBytes(const UL &Label, const UInt8 *&Bytes, UInt32 &Size) const;
  UInt32 WriteKey(const DataChunkPtr &Buffer, Int32 Format, const PrimerPtr &UsePrimer = PrimerPtr()) const;
  static UInt32 WriteLength(const DataChunkPtr &Buffer, Int64 WriteLen, Int32 Format, UInt32 BERSize = 0);
  UInt32 WriteKLV(const DataChunkPtr &Buffer, const MDObjectPtr &Parent, const PrimerPtr &UsePrimer = PrimerPtr(),
                  UInt32 BERSize = 0) const;
  DataChunkPtr WriteToChunk(const PrimerPtr &UsePrimer = PrimerPtr(), UInt32 BERSize = 0) const;
  DataChunkPtr SerialiseValue(const PrimerPtr &UsePrimer = PrimerPtr()) const;

  MDObjectChildList Children;
  MDOTypePtr ObjectClass;
  // The set a reference item points at. Not owned: the partition's list of sets owns them, so
  // references in a cycle keep nothing alive and releasing a long chain never nests.
  MDObjectParent LinkedObject;
  // The small fields side by side: every set and item carries them.
  bool BuiltInMemory = true;
  bool IsModified = false;
  Tag LocalTag = 0;
  UInt32 KeyLengthSize = 0;
  Int64 Location = 0;
  MDObjectParent ParentObject;
  MXFFileParent File;
  ULPtr ObjectUL;
  std::string Name;
  ObjectInterface *Wrapper = nullptr;
  MDValuePtr Value;
  // The value bytes of an index entry array as read (batch header included); null for every
  // other object. Without children it is also what is written back.
  DataChunkPtr RawValue;

  // Objects and values made on this thread so far: what reading a file costs is counted by it.
  static UInt64 ObjectsMade();
  // The label of the key's class when the key is that very label, else a new one: objects read
  // from a file then need no label of their own.
  static ULPtr SharedLabel(const UL &Key, const MDOTypePtr &Class);
  static ULPtr SharedLabel(const UL &Key);
  // An object made from a key read from a file: from its class when the key is the class's
  // very label (the same object, with one look-up), else from the key.
  static MDObjectPtr FromKey(const UL &Key);

private:
  friend class MDObjectChildList;
  friend class ObjectInterface;
  friend class Partition;

  // The item size of the batch header last read (-1: none); a batch that read no items writes
  // it back, so that an empty batch keeps the item size its file gave it.
  Int64 ReadItemSize = -1;

  void InitFromUL();
  void InitFromType();
  // Of a pack: one child a labelled child class, each with its class default.
  void MakePackChildren();
  static MDObjectPtr MakePackChild(const MDOTypePtr &ChildClass);

  // Flat values (mdobject_flat.cpp).
  // A pack made from its class stands for its class defaults until its children are asked for.
  void StartFlatPack();
  void MakeFlatChildren();
  // For the getters: the value of the child with the label (null when it has none), Present
  // telling whether there is such a child. A flat pack reads it from its bytes, staying flat.
  MDValuePtr ItemValueByUL(const UL &Label, bool &Present) const;
  bool FindFlatChild(const UL &Label, FlatPart &Found) const;
  MDObjectPtr MakeFlatChild(const FlatPart &Part) const;
  // Links the reference sources of a flat set: Find gives the set an identity names, or null.
  // False, linking nothing, when a source names no set. The sets that strong references point
  // to are appended to StrongTargets.
  bool LinkFlatSources(const std::function<MDObject *(const UInt8 *Identity)> &Find,
                       std::vector<const MDObject *> &StrongTargets);
  // -1 when there is no class.
  Int32 Kind() const { return ObjectClass ? ObjectClass->ContainerType : -1; }
  UInt32 ReadSet(const UInt8 *Buffer, UInt32 Size, const PrimerPtr &UsePrimer, bool EntriesRaw);
  UInt32 ReadPack(const UInt8 *Buffer, UInt32 Size);
  UInt32 ReadMultiple(const UInt8 *Buffer, UInt32 Size);
  UInt32 ReadItems(const UInt8 *Buffer, UInt32 Size, UInt32 Consumed, UInt32 Count, UInt32 ItemSize);
  UInt32 OfferTo(const MDObject &Child, UInt32 Left) const;
  UInt32 WriteKLVUnder(const DataChunkPtr &Buffer, const MDObject *Parent, const PrimerPtr &UsePrimer,
                       UInt32 BERSize) const;
  UInt32 WriteChildren(const DataChunkPtr &Buffer, const PrimerPtr &UsePrimer, UInt32 BERSize) const;
};

// A reference-counted list of objects (partitions and index reading).
class MDObjectList : public RefCount<MDObjectList>, public std::list<MDObjectPtr> {
public:
  MDObjectList() {}
  ~MDObjectList() override {}
};
typedef SmartPtr<MDObjectList> MDObjectListPtr;

// The base of partitions and of the structural wrappers: a view of one object.
class ObjectInterface {
public:
  ObjectInterface() {}
  explicit ObjectInterface(const MDObjectPtr &Wrapped) : Object(Wrapped) {}
  virtual ~ObjectInterface() {}

  MDObjectPtr ChildByUL(const UL &Label) const;
  bool IsA(const UL &Label) const;
  Int64 GetInt64(const UL &Label, Int64 Default = 0) const;
  UInt64 GetUInt64(const UL &Label, UInt64 Default = 0) const;
  std::string Name() const;

  MDObjectPtr Object;
};

// The whole KLV at the file's position; null when no key could be read.
MDObjectPtr ReadObjectFromFile(const MXFFilePtr &File, const PrimerPtr &UsePrimer = PrimerPtr(),
                               bool EntriesRaw = false);

// The length and value of the KLV whose key was read at Start, into Object (made from that key),
// leaving the file behind the value: the rest of ReadObjectFromFile and ReadPartitionFromFile.
void ReadObjectValueFromFile(const MXFFilePtr &File, Position Start, MDObject &Object, const PrimerPtr &UsePrimer,
                             bool EntriesRaw);

// The label of index entry arrays (byte 7 not compared).
bool IsIndexEntryArray(const MDObject &Object);

} // namespace mxfcore
