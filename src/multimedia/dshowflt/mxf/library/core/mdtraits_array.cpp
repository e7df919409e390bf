// Coders of arrays and batches of child values: plain lists, character strings, UTF-16 strings,
// raw byte arrays and arrays of arrays.
#include "mdtraits.h"
#include "objectbudget.h"

#include "diagnostic.h"
#include "helper.h"

#include <cinttypes>
#include <cstdio>

namespace mxfcore {

namespace {

// Raw-array texts above this many elements give the count only.
const UInt32 RawTextLimit = 10240;

// The text up to its first NUL.
std::string UpToNul(const std::string &Text) {
  size_t End = Text.find('\0');
  return End == std::string::npos ? Text : Text.substr(0, End);
}

// The element that the next text field goes to: the one at It (It moves on), or else the last
// element after growing the array by one. Null when the array has no element to give.
MDValuePtr NextOrGrow(const MDValuePtr &Object, MDValue::iterator &It) {
  if (It != Object->end()) return (It++)->second;
  Object->SetCount(static_cast<UInt32>(Object->size()) + 1);
  if (Object->empty()) return MDValuePtr();
  return Object->rbegin()->second;
}

MDValuePtr FirstElement(const MDValuePtr &Object) {
  return Object->empty() ? MDValuePtr() : Object->begin()->second;
}

// Integer operations of an array: every element is set alike; the first element answers (0
// without one).
template <class T> void SetEach(const MDValuePtr &Object, void (MDValue::*Set)(T), T Value) {
  for (auto &Child : *Object)
    if (Child.second) (Child.second.GetPtr()->*Set)(Value);
}

template <class T> T FromFirst(const MDValuePtr &Object, T (MDValue::*Get)()) {
  MDValuePtr First = FirstElement(Object);
  return First ? (First.GetPtr()->*Get)() : 0;
}

void AppendUTF8(std::string &Out, UInt32 CodePoint) {
  if (CodePoint < 0x80) {
    Out += static_cast<char>(CodePoint);
  } else if (CodePoint < 0x800) {
    Out += static_cast<char>(0xC0 | (CodePoint >> 6));
    Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
  } else if (CodePoint < 0x10000) {
    Out += static_cast<char>(0xE0 | (CodePoint >> 12));
    Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | ((CodePoint >> 18) & 0x07));
    Out += static_cast<char>(0x80 | ((CodePoint >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
  }
}

std::string RawArrayText(const MDValuePtr &Object) {
  if (Object->size() > RawTextLimit) {
    char Buffer[32];
    std::snprintf(Buffer, sizeof(Buffer), "RAW[0x%08x]", static_cast<unsigned>(Object->size()));
    return Buffer;
  }
  std::string Text;
  for (auto &Child : *Object) {
    const MDValuePtr &Element = Child.second;
    if (!Element) continue;
    if (!Text.empty()) Text += " ";
    char Buffer[32];
    switch (Element->Bytes.GetSize()) {
    case 1:
      std::snprintf(Buffer, sizeof(Buffer), "%02x", static_cast<unsigned>(Element->GetUInt()));
      Text += Buffer;
      break;
    case 2:
      std::snprintf(Buffer, sizeof(Buffer), "%04x", static_cast<unsigned>(Element->GetUInt()));
      Text += Buffer;
      break;
    case 4:
      std::snprintf(Buffer, sizeof(Buffer), "%08x", static_cast<unsigned>(Element->GetUInt()));
      Text += Buffer;
      break;
    case 8:
      std::snprintf(Buffer, sizeof(Buffer), "%08" PRIx64, Element->GetUInt64());
      Text += Buffer;
      break;
    default:
      Text += "{" + RawArrayText(Element) + "}";
      break;
    }
  }
  return Text;
}

} // namespace

void MDTraits_BasicArray::SetInt(const MDValuePtr &Object, Int32 Value) { SetEach(Object, &MDValue::SetInt, Value); }
void MDTraits_BasicArray::SetInt64(const MDValuePtr &Object, Int64 Value) {
  SetEach(Object, &MDValue::SetInt64, Value);
}
void MDTraits_BasicArray::SetUInt(const MDValuePtr &Object, UInt32 Value) { SetEach(Object, &MDValue::SetUInt, Value); }
void MDTraits_BasicArray::SetUInt64(const MDValuePtr &Object, UInt64 Value) {
  SetEach(Object, &MDValue::SetUInt64, Value);
}
Int32 MDTraits_BasicArray::GetInt(const MDValuePtr &Object) { return FromFirst(Object, &MDValue::GetInt); }
Int64 MDTraits_BasicArray::GetInt64(const MDValuePtr &Object) { return FromFirst(Object, &MDValue::GetInt64); }
UInt32 MDTraits_BasicArray::GetUInt(const MDValuePtr &Object) { return FromFirst(Object, &MDValue::GetUInt); }
UInt64 MDTraits_BasicArray::GetUInt64(const MDValuePtr &Object) { return FromFirst(Object, &MDValue::GetUInt64); }

std::string MDTraits_BasicArray::GetString(const MDValuePtr &Object) {
  std::string Text;
  for (auto &Child : *Object) {
    if (!Child.second) continue;
    if (!Text.empty()) Text += ", ";
    Text += Child.second->GetString();
  }
  return Text;
}

// Fields between commas go to the elements in order; the array grows but never shrinks.
void MDTraits_BasicArray::SetString(const MDValuePtr &Object, const std::string &Text) {
  MDValue::iterator It = Object->begin();
  size_t Start = 0;
  for (;;) {
    size_t Comma = Text.find(',', Start);
    std::string Field = Text.substr(Start, Comma == std::string::npos ? std::string::npos : Comma - Start);
    MDValuePtr Element = NextOrGrow(Object, It);
    if (Element) Element->SetString(Field);
    if (Comma == std::string::npos) break;
    Start = Comma + 1;
  }
}

// Every item is backed by bytes: a count from the bytes (batch header or caller) never makes
// more items than the bytes after the header can hold, whatever their coders use.
UInt32 MDTraits_BasicArray::ReadValue(const MDValuePtr &Object, const UInt8 *Buffer, UInt32 Size, UInt32 Count) {
  Object->clear();
  if (!Buffer) Size = 0;

  MDTypePtr Type = Object->Type;
  const bool Batch = Type->ResolvedType()->ArrayKind == 1;
  const UInt32 Fixed = Type->Size;
  const UInt8 *Pos = Buffer;
  UInt32 Left = Size;
  UInt32 Used = 0;
  bool Counted = Count > 0;
  UInt32 Wanted = Count;
  UInt32 ItemSize = 0;

  if (Batch) {
    if (Size < 8) {
      EmitDiagnostic("Tried to read a batch of type %s but less than 8 bytes available\n", Type->Name.c_str());
      return 0;
    }
    UInt32 HeaderCount = GetU32BE(Buffer);
    ItemSize = GetU32BE(Buffer + 4);
    Pos += 8;
    Left -= 8;
    Used = 8;
    if (!Counted) {
      Wanted = HeaderCount;
      Counted = true;
    } else if (Count > HeaderCount) {
      EmitDiagnostic("Tried to read more items from batch of type %s than available - requested = %u, "
                     "available = %u\n",
                     Type->Name.c_str(), Count, HeaderCount);
    }
    UInt64 Required = static_cast<UInt64>(HeaderCount) * ItemSize;
    if (Required > Left) {
      UInt32 Shown = Required > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(Required);
      EmitDiagnostic("Invalid batch of type %s - count = %u, item size = %u so 0x%08x bytes required but only "
                     "0x%08x available\n",
                     Type->Name.c_str(), HeaderCount, ItemSize, Shown, Left);
    }
    // Also bounds a requested count above the header's.
    if (ItemSize && Wanted > Left / ItemSize) Wanted = Left / ItemSize;
  }
  // Each item takes at least one byte unless the header steps by its item size.
  if (Counted && !(Batch && ItemSize) && Wanted > Left) Wanted = Left;

  MDTypePtr Element = Type->ResolvedBase();
  UInt32 Items = 0;
  while (Element && Left > 0) {
    if (Counted && Items >= Wanted) break;
    if (Fixed && Items >= Fixed) break;
    if (ObjectBudgetSpent()) break;
    // A batch item gets its item size and the reader steps by it, whatever the item used.
    const bool ByItemSize = Batch && ItemSize;
    UInt32 Budget = ByItemSize && ItemSize < Left ? ItemSize : Left;
    MDValuePtr Item = new MDValue(Element);
    UInt32 ItemUsed = Item->ReadValue(Pos, Budget, 0);
    Object->SetChildAt(Item, -1);
    Items++;
    UInt32 Step = ByItemSize ? Budget : (ItemUsed < Budget ? ItemUsed : Budget);
    Pos += Step;
    Left -= Step;
    Used += Step;
    if (!ByItemSize && (ItemUsed == 0 || ItemUsed > Budget)) break;
  }

  if (Fixed) Object->SetCount(Fixed);
  return Used;
}

// Strings of one-byte characters.

std::string MDTraits_BasicStringArray::GetString(const MDValuePtr &Object) {
  std::string Text;
  for (auto &Child : *Object) {
    if (!Child.second) break;
    std::string Character = Child.second->GetString();
    if (Character.empty()) break;
    Text += Character;
  }
  return Text;
}

void MDTraits_BasicStringArray::SetString(const MDValuePtr &Object, const std::string &Text) {
  std::string Chars = UpToNul(Text);
  Object->SetCount(static_cast<UInt32>(Chars.size()));
  UInt32 Given = 0;
  for (auto &Child : *Object) {
    if (Given >= Chars.size()) break;
    if (Child.second) Child.second->SetString(std::string(1, Chars[Given]));
    Given++;
  }
  Object->SetCount(Given);
}

// Strings of UTF-16 code units, shown as UTF-8.

std::string MDTraits_UTF16String::GetString(const MDValuePtr &Object) {
  std::string Text;
  bool Held = false;
  UInt32 High = 0;
  for (auto &Child : *Object) {
    if (!Child.second) break;
    UInt32 Unit = static_cast<UInt16>(Child.second->GetInt());
    if (Unit == 0) break;
    if (Held) {
      AppendUTF8(Text, 0x10000 + (High - 0xD800) * 0x400 + (Unit & 0x3FF));
      Held = false;
    } else if (Unit >= 0xD800 && Unit <= 0xDBFF) {
      High = Unit;
      Held = true;
    } else {
      AppendUTF8(Text, Unit);
    }
  }
  return Text;
}

void MDTraits_UTF16String::SetString(const MDValuePtr &Object, const std::string &Text) {
  std::string Bytes = UpToNul(Text);
  const size_t Length = Bytes.size();
  Object->SetCount(static_cast<UInt32>(Length));
  MDValue::iterator It = Object->begin();
  UInt32 Stored = 0;
  size_t i = 0;
  while (i < Length && It != Object->end()) {
    const UInt32 b0 = static_cast<UInt8>(Bytes[i]);
    const size_t Rest = Length - i;
    auto Byte = [&](size_t k) { return static_cast<UInt32>(static_cast<UInt8>(Bytes[i + k])) & 0x3F; };
    UInt32 Unit;
    if (b0 < 0x80) {
      Unit = b0;
      i += 1;
    } else if (b0 >= 0xC0 && b0 <= 0xDF && Rest >= 2) {
      Unit = ((b0 & 0x1F) << 6) | Byte(1);
      i += 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF && Rest >= 3) {
      Unit = ((b0 & 0x0F) << 12) | (Byte(1) << 6) | Byte(2);
      i += 3;
    } else if (b0 >= 0xF0 && Rest >= 4) {
      UInt32 CodePoint = ((b0 & 0x07) << 18) | (Byte(1) << 12) | (Byte(2) << 6) | Byte(3);
      // An overlong form (below 0x10000) wraps within the 20 bits a pair holds.
      UInt32 Offset = CodePoint - 0x10000;
      if (CodePoint < 0x10000) Offset &= 0xFFFFF;
      i += 4;
      if (It->second) It->second->SetUInt(0xD800 + (Offset >> 10));
      ++It;
      Stored++;
      if (It == Object->end()) break;
      if (It->second) It->second->SetUInt(0xDC00 + (CodePoint & 0x3FF));
      ++It;
      Stored++;
      continue;
    } else {
      Unit = 0xFFFD;
      i += 1;
    }
    if (It->second) It->second->SetUInt(Unit);
    ++It;
    Stored++;
  }
  Object->SetCount(Stored);
}

// Arrays of small numbers shown in hexadecimal.

std::string MDTraits_RawArray::GetString(const MDValuePtr &Object) { return RawArrayText(Object); }

void MDTraits_RawArray::SetString(const MDValuePtr &Object, const std::string &Text) {
  MDValue::iterator It = Object->begin();
  size_t i = 0;
  const size_t Length = Text.size();
  while (i < Length) {
    if (HexDigitValue(Text[i]) < 0) {
      i++;
      continue;
    }
    UInt32 Number = 0;
    for (; i < Length && HexDigitValue(Text[i]) >= 0; i++)
      Number = Number * 16 + static_cast<UInt32>(HexDigitValue(Text[i]));
    MDValuePtr Element;
    if (It != Object->end()) {
      Element = (It++)->second;
    } else {
      size_t Before = Object->size();
      Object->SetCount(static_cast<UInt32>(Before) + 1);
      // A fixed element count is reached: the rest of the text is ignored.
      if (Object->size() <= Before) return;
      Element = Object->rbegin()->second;
    }
    if (Element) Element->SetInt(static_cast<Int32>(Number));
  }
}

// Arrays of arrays, each element's text in braces.

std::string MDTraits_RawArrayArray::GetString(const MDValuePtr &Object) {
  std::string Text;
  for (auto &Child : *Object) {
    if (!Child.second) continue;
    if (!Text.empty()) Text += ", ";
    Text += "{" + Child.second->GetString() + "}";
  }
  return Text;
}

void MDTraits_RawArrayArray::SetString(const MDValuePtr &Object, const std::string &Text) {
  MDValue::iterator It = Object->begin();
  size_t Start = 0;
  std::string Inner;
  while (NextEnclosed(Text, '{', '}', Start, Inner)) {
    MDValuePtr Element = NextOrGrow(Object, It);
    if (Element) Element->SetString(Inner);
  }
}

} // namespace mxfcore
