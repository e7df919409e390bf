// Opens a byte buffer as an MXF file, through an "object:" name, and reads it the way the
// demultiplexer does: the random index, the header metadata and its package tree, the index
// tables and the essence elements of every partition. Any crash, leak, hang or runaway
// allocation is a finding.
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

  // As the demultiplexer opens a file: the random index, the partition with the header
  // metadata and its package tree, then every partition of the index in offset order.
  File->EnsureRIP(0x100000);
  PartitionPtr MetadataPartition = File->ReadMetadataPartition(0x100000);
  if (MetadataPartition) {
    MetadataPartition->ReadMetadata();
    WalkPackages(MetadataPartition->BuildMetadata());
  }

  for (const auto &Entry : File->FileRIP) {
    if (!Entry.second) continue;
    PartitionPtr This = Entry.second->PartitionObject;
    if (!This) {
      File->Seek(Entry.second->ByteOffset);
      This = ReadPartitionFromFile(File);
    }
    if (!This) continue;
    ReadIndexTables(This->ReadIndex());
    This->SeekEssence();
    // Every element, with a little of each value read as the output pins would.
    if (!This->StartElements()) continue;
    while (KLVObjectPtr Element = This->NextElement()) {
      Element->TrackNumber();
      Element->ReadDataFrom(0, 64);
    }
  }

  File->Close();
  return 0;
}
