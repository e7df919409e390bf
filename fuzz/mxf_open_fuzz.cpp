// Opens a byte buffer as an MXF file, through an "object:" name, and reads it the way the
// demultiplexer does: partitions, header metadata and its package tree, index tables and the
// essence elements. Any crash, leak, hang or runaway allocation is a finding.
#include "builtin_labels.h"
#include "core/dictionary.h"
#include "core/helper.h"
#include "file/filehandler.h"
#include "file/indextable.h"
#include "file/klvobject.h"
#include "file/mdobject.h"
#include "file/metadata.h"
#include "file/mxffile.h"
#include "file/partition.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace mxfcore;

namespace {

class BufferHandler : public FileHandler {
public:
  BufferHandler(const uint8_t *Bytes, size_t Size) : Data(Bytes), End(static_cast<Position>(Size)) {}
  int Seek(Position Pos) override {
    if (Pos < 0) return -1;
    Here = Pos;
    return 0;
  }
  int SeekEnd() override {
    Here = End;
    return 0;
  }
  Length Read(UInt8 *Buffer, UInt64 Size) override {
    if (Here >= End) return 0;
    UInt64 Count = std::min<UInt64>(Size, static_cast<UInt64>(End - Here));
    std::memcpy(Buffer, Data + Here, Count);
    Here += static_cast<Position>(Count);
    return static_cast<Length>(Count);
  }
  Length Write(const UInt8 *, UInt64) override { return -1; }
  bool Eof() override { return Here >= End; }
  Position Tell() override { return Here; }
  void Close() override { delete this; }
  virtual ~BufferHandler() {}

private:
  const uint8_t *Data;
  Position End;
  Position Here = 0;
};

class BufferFactory : public FileHandlerFactory {
public:
  BufferFactory(const uint8_t *Bytes, size_t Size) : Data(Bytes), Count(Size) {}
  FileHandler *Open(const char *) override { return nullptr; }
  FileHandler *OpenRead(const char *) override { return new BufferHandler(Data, Count); }
  FileHandler *Create(const char *) override { return nullptr; }
  bool Exists(const char *) override { return true; }

private:
  const uint8_t *Data;
  size_t Count;
};

void WalkPackages(const MetadataPtr &Meta) {
  if (!Meta) return;
  PackagePtr Primary = Meta->GetPrimaryPackage();
  for (const PackagePtr &Package : Meta->Packages) {
    if (!Package) continue;
    for (const TrackPtr &Track : Package->Tracks) {
      if (!Track) continue;
      Track->Object->GetInt64ByUL(Track_Origin_UL);
      Track->Object->GetStringByUL(GenericTrack_TrackName_UL);
      for (const SmartPtr<Component> &Part : Track->Components)
        if (Part) Part->Object->GetInt64ByUL(StructuralComponent_Duration_UL);
    }
  }
  (void)Primary;
}

void ReadIndexTables(const MDObjectListPtr &Segments) {
  if (!Segments || Segments->empty()) return;
  IndexTablePtr Table = new IndexTable();
  for (const MDObjectPtr &Segment : *Segments) Table->AddSegmentFromObject(Segment);
  for (Int64 Unit : {Int64(0), Int64(1), Int64(7), Int64(1000), Int64(-1)}) {
    Table->Lookup(Unit, 0, false);
    Table->Lookup(Unit, 1, true);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static const Int32 Installed = InstallDictionaryTables(BuiltInDictionary, DefaultSymbolSpace());
  (void)Installed;

  BufferFactory Factory(Data, Size);
  MXFFilePtr File = new MXFFile();
  if (!File->Open(MakeObjectFileName(&Factory), true)) return 0;

  // Every partition, walking the chain of partition packs forward from the header.
  std::vector<PartitionPtr> Partitions;
  Position Here = 0;
  for (int Count = 0; Count < 64; Count++) {
    File->Seek(Here);
    PartitionPtr This = File->ReadPartition();
    if (!This || !IsPartitionKey(This->Object->ObjectUL->GetValue())) break;
    This->ReadMetadata();
    ReadIndexTables(This->ReadIndex());
    Partitions.push_back(This);
    // The next partition starts behind this one's header and index; find it by walking KLVs.
    Position Next = -1;
    File->Seek(Here);
    for (int Step = 0; Step < 100000; Step++) {
      SmartPtr<KLVObject> Element = File->ReadKLVHeader();
      if (!Element) break;
      Position After = Element->GetLocation() + Element->GetKLSize() + Element->GetLength();
      if (After <= Element->GetLocation()) break;
      Element->ReadDataFrom(0, 64);
      File->Seek(After);
      SmartPtr<KLVObject> Peek = File->ReadKLVHeader();
      if (!Peek) break;
      if (IsPartitionKey(Peek->GetUL()->GetValue()) && Peek->GetUL()->GetValue()[13] != 0x05) {
        Next = Peek->GetLocation();
        break;
      }
      File->Seek(After);
    }
    if (Next <= Here) break;
    Here = Next;
  }

  for (const PartitionPtr &One : Partitions) {
    for (const MDObjectPtr &Set : One->TopLevelMetadata) {
      if (Set && Set->IsTypeOrDerived(Preface_UL)) WalkPackages(Metadata::Parse(Set));
    }
  }
  File->Close();
  return 0;
}
