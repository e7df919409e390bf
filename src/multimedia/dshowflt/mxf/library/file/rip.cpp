#include "rip.h"

#include "../core/diagnostic.h"
#include "../core/helper.h"
#include "../core/keys.h"
#include "../core/mdotype.h"
#include "builtin_labels.h"
#include "mdobject.h"
#include "mxffile.h"
#include "partition.h"

#include <algorithm>
#include <vector>

namespace mxfcore {

PartitionInfoPtr RIP::AddPartition(const SmartPtr<Partition> &Object, Position Offset, UInt32 SID) {
  EmitDiagnostic("Adding a partition to a RIP\n");
  EmitDiagnostic("Generating new PartitionInfo\n");
  PartitionInfoPtr Info = new PartitionInfo(Object, Offset, SID);
  (*this)[Offset] = Info;
  return Info;
}

namespace {

const UInt32 KeySize = 16;

// A partition pack holds 88 bytes of items and a batch of essence container labels: 64 KiB is
// room for thousands of labels. A longer KLV is not taken for a pack, so an offset that points
// at a large KLV never makes us read its value.
const Length MaxPackValue = 0x10000;

// The footer search reads blocks of this size.
const UInt32 FooterBlock = 16384;

bool ClassIs(const MDOTypePtr &Class, const UL &Label) { return Class && Class->DerivesFromUL(Label); }

// A header, body or footer pack key of a class that the dictionary knows as a partition pack.
bool IsPackKey(const UL &Key) {
  return IsPartitionPackKey(Key.GetValue()) && ClassIs(MDOType::FindByUL(Key), PartitionMetadata_UL);
}

// The partition pack at Pos, leaving the file behind it; null when the KLV there is no pack or
// is too long for one. The key and length are checked before any value is read.
PartitionPtr ReadPackAt(MXFFile &File, Position Pos) {
  if (Pos < 0 || Pos > MaxPosition) return nullptr;
  File.Seek(Pos);
  ULPtr Key = File.ReadKeyUL();
  if (!Key || !IsPackKey(*Key)) return nullptr;
  const Length ValueLength = File.ReadBERLength();
  if (ValueLength < 0 || ValueLength > MaxPackValue) return nullptr;
  File.Seek(Pos);
  return File.ReadPartition();
}

UInt32 BodySIDOf(const PartitionPtr &Pack) {
  return Pack->Object->GetUIntByUL(PartitionMetadata_BodySID_UL);
}

// 0 when the item is absent.
UInt64 UInt64Item(const PartitionPtr &Pack, const UL &Label) { return Pack->GetUInt64(Label, 0); }

// The random index pack at the end of the file into Index (emptied first); false when there is
// none.
bool ReadRIPPack(MXFFile &File, RIP &Index) {
  Index.clear();
  Index.BuiltByScanning = false;
  if (File.SeekEnd() != 0) return false;
  const Position Size = File.Tell();
  if (Size < 20) return false;
  File.Seek(Size - 4);
  UInt8 LengthBytes[4];
  const Position PackLength = File.ReadBytes(LengthBytes, 4) == 4 ? GetU32BE(LengthBytes) : 0;
  if (PackLength > Size - 4) return false;
  const Position PackStart = Size - PackLength;
  File.Seek(PackStart);
  ULPtr Key = File.ReadKeyUL();
  if (!Key || !ClassIs(MDOType::FindByUL(Key), RandomIndexMetadata_UL)) return false;
  File.Seek(PackStart);
  MDObjectPtr Pack = File.ReadObject();
  MDObjectPtr Array = Pack ? Pack->ChildByUL(RandomIndexMetadata_PartitionArray_UL) : MDObjectPtr();
  if (!Array) return true;
  for (auto It = Array->Children.begin(); It != Array->Children.end(); ++It) {
    const MDObjectPtr SIDItem = It->second;
    if (++It == Array->Children.end()) {
      EmitDiagnostic("Unexpected end of pack in RIP at %s\n", Pack->SourceLocationText().c_str());
      break;
    }
    const UInt32 SID = SIDItem ? SIDItem->GetUInt() : 0;
    const UInt64 Offset = It->second ? It->second->GetUInt64Value() : 0;
    EmitDiagnostic("BodySID = 0x%04x, ByteOffset = %s\n", static_cast<unsigned>(SID), UInt64ToText(Offset).c_str());
    // An offset past any file would turn negative as a position.
    if (Offset > static_cast<UInt64>(MaxPosition)) {
      EmitDiagnostic("RIP entry for BodySID 0x%04x at ByteOffset %s is beyond any file and is ignored\n",
                     static_cast<unsigned>(SID), UInt64ToText(Offset).c_str());
      continue;
    }
    Index.AddPartition(nullptr, static_cast<Position>(Offset), SID);
  }
  return true;
}

// A partition pack key at Pos whose value lies inside the file.
bool PackStandsAt(MXFFile &File, Position Pos, Position FileSize) {
  if (Pos < 0 || Pos > MaxPosition) return false;
  File.Seek(Pos);
  ULPtr Key = File.ReadKeyUL();
  if (!Key || !IsPackKey(*Key)) return false;
  const Length ValueLength = File.ReadBERLength();
  const Position AfterLength = File.Tell();
  return ValueLength >= 0 && ValueLength <= MaxPackValue && AfterLength > Pos &&
         ValueLength <= FileSize - AfterLength;
}

// Entries of a random index pack that point at no partition pack are dropped: each would be
// read as a partition and its "essence" walked. False when the pack named partitions but none
// is there.
bool KeepPackEntries(MXFFile &File, RIP &Index) {
  if (Index.empty() || File.SeekEnd() != 0) return true;
  const Position FileSize = File.Tell();
  for (auto It = Index.begin(); It != Index.end();) {
    if (PackStandsAt(File, It->first, FileSize)) {
      ++It;
      continue;
    }
    EmitDiagnostic("RIP entry for BodySID 0x%04x at ByteOffset %s is no partition pack and is ignored\n",
                   static_cast<unsigned>(It->second ? It->second->BodySID : 0),
                   UInt64ToText(static_cast<UInt64>(It->first)).c_str());
    It = Index.erase(It);
  }
  return !Index.empty();
}

} // namespace

bool MXFFile::EnsureRIP(UInt64 ScanSize) {
  if (ReadRIPAtEnd() && KeepPackEntries(*this, FileRIP)) return true;
  if (RebuildRIPBackward(ScanSize)) return true;
  return RebuildRIPForward();
}

bool MXFFile::ReadRIPAtEnd() { return ReadRIPPack(*this, FileRIP); }

// Only the last ScanSize bytes are searched (the demultiplexer passes 1 MiB): the footer pack
// normally sits within a few KiB of the end, and a large file that has no footer must not be
// read backwards whole. A footer further back is still found by the forward walk.
Position MXFFile::FindFooterBackward(UInt64 ScanSize) {
  if (ScanSize < 20 || SeekEnd() != 0) return 0;
  Position BlockEnd = Tell();
  if (BlockEnd <= 0) return 0;
  const Position Limit =
      ScanSize < static_cast<UInt64>(BlockEnd) ? BlockEnd - static_cast<Position>(ScanSize) : 0;
  // The block, then up to 15 bytes after it (the start of the block searched before), so that a
  // key that runs over the block's end is seen whole.
  std::vector<UInt8> Bytes;
  std::vector<UInt8> After;
  while (BlockEnd > Limit) {
    const UInt32 Size = static_cast<UInt32>(std::min<Position>(FooterBlock, BlockEnd - Limit));
    const Position BlockStart = BlockEnd - Size;
    Bytes.resize(Size);
    Seek(BlockStart);
    if (ReadBytes(Bytes.data(), Size) != Size) return 0;
    Bytes.insert(Bytes.end(), After.begin(), After.end());
    const UInt32 Count = static_cast<UInt32>(Bytes.size());
    for (UInt32 i = 0; i < Size; i++) {
      if (i + KeySize > Count || !StartsLikeSmpteKey(&Bytes[i])) continue;
      const UL Key(&Bytes[i]);
      MDOTypePtr Class = MDOType::FindByUL(Key);
      if (!ClassIs(Class, CompleteFooter_UL) && !ClassIs(Class, Footer_UL)) continue;
      const Position Found = BlockStart + i;
      EmitDiagnostic("Found %s at 0x%s\n", Class->Name.c_str(), Hex8(Found).c_str());
      if (Found != 0) return Found;
    }
    After.assign(Bytes.begin(), Bytes.begin() + std::min<UInt32>(KeySize - 1, Count));
    BlockEnd = BlockStart;
  }
  return 0;
}

bool MXFFile::RebuildRIPBackward(UInt64 ScanSize) {
  FileRIP.clear();
  FileRIP.BuiltByScanning = true;
  PartitionPtr Header = ReadPackAt(*this, 0);
  if (!Header) return false;
  UInt64 Here = UInt64Item(Header, PartitionMetadata_FooterPartition_UL);
  if (Here == 0) Here = static_cast<UInt64>(FindFooterBackward(ScanSize));
  if (Here == 0) return false;

  // Each step goes strictly down, so the chain ends.
  bool Broken = false;
  for (;;) {
    PartitionPtr Pack = Here <= static_cast<UInt64>(MaxPosition) ? ReadPackAt(*this, static_cast<Position>(Here))
                                                                 : PartitionPtr();
    if (!Pack) {
      if (Here == 0) return false;
      Broken = true;
      Here = 0;
      continue;
    }
    const UInt32 SID = BodySIDOf(Pack);
    EmitDiagnostic("Adding %s for BodySID 0x%04x at 0x%s\n", Pack->Object->Name.c_str(), static_cast<unsigned>(SID),
                   Hex8(static_cast<Position>(Here)).c_str());
    FileRIP.AddPartition(Pack, static_cast<Position>(Here), SID);
    if (Here == 0) break;
    const UInt64 Previous = UInt64Item(Pack, PartitionMetadata_PreviousPartition_UL);
    if (Previous >= Here) {
      EmitDiagnostic("%s/PreviousPartition in partition pack at %s is 0x%s, but this cannot be the location of the "
                     "previous partition\n",
                     Pack->Object->PathName().c_str(), Pack->Object->SourceLocationText().c_str(),
                     Hex8(static_cast<Int64>(Previous)).c_str());
      return false;
    }
    Here = Previous;
  }
  return !Broken;
}

bool MXFFile::RebuildRIPForward() {
  FileRIP.clear();
  FileRIP.BuiltByScanning = true;
  Seek(0);
  if (!ReadKeyUL()) return true;
  PartitionPtr Current = ReadPackAt(*this, 0);
  if (!Current) {
    EmitDiagnostic("First KLV in file \"%s\" is not a known partition type\n", Name.c_str());
    return false;
  }
  Position PackPos = 0;

  for (;;) {
    // The file stands behind the pack of Current.
    FileRIP.AddPartition(Current, PackPos, BodySIDOf(Current));
    const MDObjectPtr Pack = Current->Object;
    Position Walk = Tell();
    if (Walk <= PackPos || Walk > MaxPosition) return false;
    const UInt64 HeaderBytes = UInt64Item(Current, PartitionMetadata_HeaderByteCount_UL);
    const UInt64 IndexBytes = UInt64Item(Current, PartitionMetadata_IndexByteCount_UL);

    if (HeaderBytes + IndexBytes != 0) {
      Position AfterPack = Walk;
      Seek(AfterPack);
      ULPtr Key = ReadKeyUL();
      const Length FirstLength = Key ? ReadBERLength() : -1;
      if (!Key || FirstLength < 0) {
        EmitDiagnostic("Error reading first KLV after %s at 0x%s in %s\n", Pack->PathName().c_str(),
                       Hex8(Pack->AbsoluteLocation()).c_str(), Pack->SourceName().c_str());
        return false;
      }
      // Only the key and length are read: the value may be anything, of any size.
      const MDOTypePtr Class = MDOType::FindByUL(Key);
      const Position AfterLength = Tell();
      if (IsFillKey(*Key) || ClassIs(Class, KLVFill_UL)) {
        if (AfterLength <= AfterPack || FirstLength > MaxPosition - AfterLength) return true;
        AfterPack = AfterLength + FirstLength;
      } else {
        MDObjectPtr First = new MDObject(Key);
        First->SetFileSource(MXFFilePtr(this), AfterPack, static_cast<UInt32>(AfterLength - AfterPack));
        if (HeaderBytes == 0 && !ClassIs(Class, IndexTableSegment_UL) && !ClassIs(Class, V10IndexTableSegment_UL))
          EmitDiagnostic("When HeaderByteCount is zero, but IndexByteCount is not zero, the first KLV following a "
                         "partition pack (and any trailing filler) must be an IndexTableSegment, however %s found at "
                         "0x%s in %s\n",
                         First->PathName().c_str(), Hex8(AfterPack).c_str(), First->SourceName().c_str());
        else if (HeaderBytes != 0 && !ClassIs(Class, Primer_UL))
          EmitDiagnostic("When HeaderByteCount is not zero, the first KLV following a partition pack (and any "
                         "trailing filler) must be a Primer, however %s found at 0x%s in %s\n",
                         First->PathName().c_str(), Hex8(AfterPack).c_str(), First->SourceName().c_str());
      }
      Walk = AfterPack;
      // Counts of 2^63 and more, or a sum that does not fit, cannot be right: then the target
      // could lie at or before this pack and the walk would never end.
      const UInt64 Room = static_cast<UInt64>(MaxPosition - AfterPack);
      const bool CountsFit = HeaderBytes <= Room && IndexBytes <= Room - HeaderBytes;
      if (CountsFit) {
        const Position Target = AfterPack + static_cast<Position>(HeaderBytes + IndexBytes);
        Seek(Target);
        if (Tell() != Target) {
          EmitDiagnostic("Unexpected end of file in partition starting at 0x%s in file \"%s\" (Trying to skip from "
                         "0x%s to 0x%s)\n",
                         Hex8(PackPos).c_str(), Name.c_str(), Hex8(AfterPack).c_str(), Hex8(Target).c_str());
          return false;
        }
        UInt8 Start[2];
        const UInt32 Got = ReadBytes(Start, 2);
        if (Got == 2 && StartsLikeSmpteKey(Start)) Walk = Target;
        else if (Got == 2)
          EmitDiagnostic("Byte counts in partition pack at 0x%s in file \"%s\" are not valid\n", Hex8(PackPos).c_str(),
                         Name.c_str());
      } else {
        EmitDiagnostic("Byte counts in partition pack at 0x%s in file \"%s\" are not valid\n", Hex8(PackPos).c_str(),
                       Name.c_str());
      }
    }

    // KLV by KLV up to the next pack; every step moves forward by at least a key and a length.
    PartitionPtr Next;
    while (!Next) {
      Seek(Walk);
      ULPtr Key = ReadKeyUL();
      if (!Key) return true;
      const MDOTypePtr Class = MDOType::FindByUL(Key);
      if (Class && Class->Base && ClassIs(Class, PartitionMetadata_UL)) {
        if (Eof()) return true;
        Next = ReadPackAt(*this, Walk);
        if (Next) break;
        // Too long for a pack: passed like any other KLV.
        Seek(Walk + KeySize);
      }
      const Length ValueLength = ReadBERLength();
      const Position AfterLength = Tell();
      // The file ends inside this KLV: no length, or less value than the length says.
      auto EndsInside = [&](Position To) {
        EmitDiagnostic("Unexpected end of file in KLV starting at 0x%s in file \"%s\" (Trying to skip from 0x%s to "
                       "0x%s)\n",
                       Hex8(Walk).c_str(), Name.c_str(), Hex8(AfterLength).c_str(), Hex8(To).c_str());
        return false;
      };
      if (ValueLength < 0) return EndsInside(AfterLength);
      // A value that reaches past any position reaches past the end of the file.
      if (AfterLength <= Walk || ValueLength > MaxPosition - AfterLength) return true;
      const Position Target = AfterLength + ValueLength;
      Seek(Target);
      if (Tell() != Target) return EndsInside(Target);
      if (Eof()) return true;
      Walk = Target;
    }
    PackPos = Walk;
    Current = Next;
  }
}

PartitionPtr MXFFile::ReadMetadataPartition(UInt64 ScanSize) {
  PartitionPtr Header = ReadPackAt(*this, 0);
  if (!Header) return nullptr;
  if (Header->Object->IsTypeOrDerived(ClosedHeader_UL) || Header->Object->IsTypeOrDerived(ClosedCompleteHeader_UL))
    return Header;

  UInt64 FooterPos = UInt64Item(Header, PartitionMetadata_FooterPartition_UL);
  if (FooterPos == 0) {
    // The end is probed into an index of its own: the index already built stays as it is.
    RIP AtEnd;
    if (FileRIP.size() >= 2) {
      FooterPos = static_cast<UInt64>(FileRIP.rbegin()->first);
    } else if (ReadRIPPack(*this, AtEnd)) {
      if (AtEnd.empty()) return nullptr;
      FooterPos = static_cast<UInt64>(AtEnd.rbegin()->first);
    } else {
      FooterPos = static_cast<UInt64>(FindFooterBackward(ScanSize));
    }
    if (FooterPos == 0) return nullptr;
  }
  if (FooterPos > static_cast<UInt64>(MaxPosition)) return nullptr;
  PartitionPtr Footer = ReadPackAt(*this, static_cast<Position>(FooterPos));
  if (!Footer) return nullptr;
  if (!Footer->Object->IsTypeOrDerived(CompleteFooter_UL) && !Footer->Object->IsTypeOrDerived(Footer_UL)) return nullptr;
  if (UInt64Item(Footer, PartitionMetadata_HeaderByteCount_UL) == 0) return nullptr;
  return Footer;
}

} // namespace mxfcore
