/*
 * Holds typed values as trees: a value keeps either bytes or child values, and its type and that
 * type's coder decide which. Construction counts the value against the thread's object budget and
 * then builds the initial content, making children that do the same in turn. Serialising walks the
 * tree into one shared chunk, while reading and the number and text accessors hand the value to
 * the coder of its type. Those calls need a type with a coder attached.
 */
#include "mdvalue.h"

#include "helper.h"
#include "mdtraits.h"
#include "objectbudget.h"

#include <cstring>

namespace mxfcore {

MapIndex::MapIndex(UInt32 Index) : IsNumber(true), Number(Index) {
  // The number as a signed 32-bit decimal, made by hand: one is made for every element of
  // every array value read, and a formatted print costs more than the rest of the key.
  const Int32 Signed = static_cast<Int32>(Index);
  // Negating in unsigned arithmetic also works for the lowest number: 0x80000000 gives 2147483648,
  // and the text with its sign takes 11 of the 12 characters. 0xFFFFFFFF gives "-1".
  UInt32 Magnitude = Signed < 0 ? 0u - Index : Index;
  char Buffer[12];
  char *End = Buffer + sizeof(Buffer);
  char *Digit = End;
  // The loop body runs at least once, so that 0 gives "0" and not an empty text.
  do {
    *--Digit = static_cast<char>('0' + Magnitude % 10);
    Magnitude /= 10;
  } while (Magnitude);
  if (Signed < 0) *--Digit = '-';
  Text.assign(Digit, End);
}

MapIndex::MapIndex(const std::string &MemberName) : IsNumber(false), Number(0), Text(MemberName) {}

bool MapIndex::operator<(const MapIndex &Other) const {
  if (IsNumber != Other.IsNumber) return !IsNumber;
  // Numbers compare unsigned, so 0xFFFFFFFF sorts last although its text is "-1".
  if (IsNumber) return Number < Other.Number;
  return Text < Other.Text;
}

MDValuePtr MDValuePtr::ChildByName(const std::string &ChildName) const { return GetPtr()->ChildByName(ChildName); }

MDValue::MDValue(const MDTypePtr &ValueType) : Type(ValueType) {
  CountObjectMade();
  InitFromType();
}

void MDValue::InitFromType() {
  if (!Type) return;
  MDTypeClass Resolved = Type->ResolvedClass();
  // The coder is asked before the class: an array or compound whose coder handles the whole value
  // is kept as bytes and gets no children here.
  if ((Type->Traits && Type->Traits->CodesWholeValue()) || Resolved == MDTypeClass::Basic) {
    if (Type->Size && Bytes.Resize(Type->Size)) std::memset(Bytes.GetData(), 0, Bytes.GetSize());
    return;
  }
  if (Resolved == MDTypeClass::Multiple) {
    if (Type->Size > 0) SetCount(Type->Size);
    return;
  }
  if (Resolved == MDTypeClass::Compound) {
    for (const auto &Member : *Type) {
      if (Member.second) insert(value_type(MapIndex(Member.first), MDValuePtr(new MDValue(Member.second))));
    }
  }
}

UInt32 MDValue::FixSize(UInt32 ByteCount) {
  if (Type && Type->Size) ByteCount = Type->Size;
  Bytes.Resize(ByteCount);
  return Bytes.GetSize();
}

void MDValue::SetCount(UInt32 Count) {
  // A size fixed by the type overrides the request: asking for 5 elements of an array of 3 gives
  // 3.
  if (Type && Type->Size) Count = Type->Size;
  if (Count == 0) {
    clear();
    return;
  }
  if (size() < Count) {
    MDTypePtr Element = Type ? Type->ResolvedBase() : MDTypePtr();
    if (!Element) return;
    // Only the missing numbers are added, so elements already present keep their values: growing
    // from 3 to 5 makes keys 3 and 4.
    for (UInt32 i = static_cast<UInt32>(size()); i < Count; i++) {
      MapIndex Key(i);
      if (find(Key) == end()) insert(value_type(Key, MDValuePtr(new MDValue(Element))));
    }
  } else if (size() > Count) {
    // Numbered keys sort in order, so this drops the tail: shrinking from 5 to 2 removes keys 2, 3
    // and 4.
    erase(lower_bound(MapIndex(Count)), end());
  }
}

// A child already held under the chosen number is replaced.
void MDValue::SetChildAt(const MDValuePtr &Child, Int32 Index) {
  MapIndex Key(Index < 0 ? static_cast<UInt32>(size()) : static_cast<UInt32>(Index));
  (*this)[Key] = Child;
}

MDValuePtr MDValue::ChildByName(const std::string &ChildName) const {
  const_iterator It = find(MapIndex(ChildName));
  return It == end() ? MDValuePtr() : It->second;
}

std::string MDValue::GetStringByName(const std::string &ChildName, const std::string &Default) const {
  MDValuePtr Child = ChildByName(ChildName);
  return Child ? Child->GetString() : Default;
}

DataChunkPtr MDValue::Serialise() {
  DataChunkPtr Out = new DataChunk();
  SerialiseInto(*Out);
  return Out;
}

void MDValue::SerialiseInto(DataChunk &Out) {
  MDTypePtr Resolved = Type->ResolvedType();
  // A batch starts with its element count and element size, four bytes each, high byte first: 3
  // elements of 16 bytes give 00 00 00 03 00 00 00 10. The size is 0 when elements have no fixed
  // size.
  if (Resolved->ArrayKind == 1) {
    MDTypePtr Element = Type->ResolvedBase();
    UInt32 Count = static_cast<UInt32>(size());
    UInt32 ItemSize = Element ? Element->FixedSize() : 0;
    UInt8 Header[8];
    PutBigEndian(Header, Count, 4);
    PutBigEndian(Header + 4, ItemSize, 4);
    Out.AppendBytes(8, Header);
  }
  if (!empty() && !(Type->Traits && Type->Traits->CodesWholeValue())) {
    if (Resolved->Class == MDTypeClass::Compound) {
      // Members go out in definition order; a member without a child writes nothing.
      for (const std::string &Member : Resolved->MemberOrder) {
        const_iterator It = find(MapIndex(Member));
        if (It != end() && It->second) It->second->SerialiseInto(Out);
      }
    } else {
      // Array elements go out in key order, which is ascending by number.
      for (auto &Child : *this)
        if (Child.second) Child.second->SerialiseInto(Out);
    }
    return;
  }
  Out.AppendBytes(Bytes.GetSize(), Bytes.GetData());
}

UInt32 MDValue::ReadValue(const UInt8 *Buffer, UInt32 Count, UInt32 Requested) {
  return Type->Traits->ReadValue(Self(), Buffer, Count, Requested);
}

void MDValue::CopyFrom(const MDValuePtr &Source) {
  if (!Source) return;
  if (Source->Type->ResolvedType() == Type->ResolvedType()) {
    UInt32 Count = Source->Bytes.GetSize();
    if (Bytes.GetSize() < Count) Bytes.Resize(Count);
    // The size is checked again because the resize may have failed; nothing is copied into a
    // buffer that is too small.
    if (Bytes.GetSize() >= Count && Count) std::memcpy(Bytes.GetData(), Source->Bytes.GetData(), Count);
    return;
  }
  // Between different types the value goes through text, written by the source's coder and parsed
  // by this one's.
  SetString(Source->GetString());
}

void MDValue::SetInt(Int32 Value) { Type->Traits->SetInt(Self(), Value); }
void MDValue::SetInt64(Int64 Value) { Type->Traits->SetInt64(Self(), Value); }
void MDValue::SetUInt(UInt32 Value) { Type->Traits->SetUInt(Self(), Value); }
void MDValue::SetUInt64(UInt64 Value) { Type->Traits->SetUInt64(Self(), Value); }
void MDValue::SetString(const std::string &Text) { Type->Traits->SetString(Self(), Text); }
Int32 MDValue::GetInt() { return Type->Traits->GetInt(Self()); }
Int64 MDValue::GetInt64() { return Type->Traits->GetInt64(Self()); }
UInt32 MDValue::GetUInt() { return Type->Traits->GetUInt(Self()); }
UInt64 MDValue::GetUInt64() { return Type->Traits->GetUInt64(Self()); }
std::string MDValue::GetString() { return Type->Traits->GetString(Self()); }

} // namespace mxfcore
