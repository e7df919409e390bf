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
#include <list>
#include <string>
#include <utility>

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

// Each pair holds a copy of the child's label taken when it was added.
typedef std::list<std::pair<UL, MDObjectPtr>> MDObjectChildList;

class MDObject : public RefCount<MDObject> {
public:
  explicit MDObject(const ULPtr &Label);
  explicit MDObject(const UL &Label);
  // Through the given primer, else (and for tags it lacks) the program-wide one.
  MDObject(Tag ObjectTag, const PrimerPtr &UsePrimer);
  explicit MDObject(const MDOTypePtr &Class);
  MDObject(const MDObject &) = delete;
  MDObject &operator=(const MDObject &) = delete;
  ~MDObject() override {}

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
  bool BuiltInMemory = true;
  Int64 Location = 0;
  UInt32 KeyLengthSize = 0;
  MDObjectParent ParentObject;
  MXFFileParent File;
  ULPtr ObjectUL;
  Tag LocalTag = 0;
  std::string Name;
  bool IsModified = false;
  ObjectInterface *Wrapper = nullptr;
  MDValuePtr Value;
  // The value bytes of an index entry array as read (batch header included); null for every
  // other object. Without children it is also what is written back.
  DataChunkPtr RawValue;

  // Objects and values made on this thread so far: what reading a file costs is counted by it.
  static UInt64 ObjectsMade();

private:
  // The item size of the batch header last read (-1: none); a batch that read no items writes
  // it back, so that an empty batch keeps the item size its file gave it.
  Int64 ReadItemSize = -1;

  void InitFromUL();
  void InitFromType();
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

// The label of index entry arrays (byte 7 not compared).
bool IsIndexEntryArray(const MDObject &Object);

} // namespace mxfcore
