// Typed values: bytes in file order, or child values keyed by MapIndex for arrays and compounds.
#pragma once

#include "datachunk.h"
#include "mdtype.h"
#include "refcount.h"

#include <map>
#include <string>

namespace mxfcore {

// Key of a value's children: named keys first (by name), then numbered keys (by number).
class MapIndex {
public:
  explicit MapIndex(UInt32 Index);
  explicit MapIndex(const std::string &MemberName);

  bool operator<(const MapIndex &Other) const;
  bool operator==(const MapIndex &Other) const { return !(*this < Other) && !(Other < *this); }

  bool IsNumber;
  UInt32 Number;
  std::string Text;
};

class MDValuePtr : public SmartPtr<MDValue> {
public:
  MDValuePtr() {}
  MDValuePtr(std::nullptr_t) {}
  MDValuePtr(IRefCount<MDValue> *Value) : SmartPtr<MDValue>(Value) {}
  MDValuePtr(const SmartPtr<MDValue> &Other) : SmartPtr<MDValue>(Other) {}

  MDValuePtr ChildByName(const std::string &ChildName) const;
};

// Values are always made on the heap and held by an MDValuePtr before any of their coder
// operations runs: a coder receives the value as an MDValuePtr of its own.
class MDValue : public RefCount<MDValue>, public std::map<MapIndex, MDValuePtr> {
public:
  explicit MDValue(const MDTypePtr &ValueType);
  ~MDValue() override {}

  void InitFromType();
  // Sizes Bytes to the type's fixed size, or else to ByteCount, keeping the old bytes; returns
  // the size Bytes now has (less than asked only when the buffer could not grow).
  UInt32 FixSize(UInt32 ByteCount);
  void SetCount(UInt32 Count);
  // Index -1 appends under the next number.
  void SetChildAt(const MDValuePtr &Child, Int32 Index = -1);
  MDValuePtr ChildByName(const std::string &ChildName) const;
  std::string GetStringByName(const std::string &ChildName, const std::string &Default = "") const;

  DataChunkPtr Serialise();
  UInt32 ReadValue(const UInt8 *Buffer, UInt32 Count, UInt32 Requested = 0);
  void CopyFrom(const MDValuePtr &Source);

  void SetInt(Int32 Value);
  void SetInt64(Int64 Value);
  void SetUInt(UInt32 Value);
  void SetUInt64(UInt64 Value);
  void SetString(const std::string &Text);
  Int32 GetInt();
  Int64 GetInt64();
  UInt32 GetUInt();
  UInt64 GetUInt64();
  std::string GetString();

  MDTypePtr Type;
  DataChunk Bytes;

private:
  MDValuePtr Self() { return MDValuePtr(this); }
  void SerialiseInto(DataChunk &Out);
};

} // namespace mxfcore
