#include "file/klvobject.h"

#include "bytes.h"
#include "diagnostics.h"
#include "fixtures.h"
#include "memoryfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

namespace {

using namespace mxfcore;
using qmtest::Bytes;
using qmtest::FromHex;

const char *PictureKey = "06 0E 2B 34 01 02 01 01 0D 01 03 01 15 01 05 00";

ULPtr KeyOf(const std::string &Hex) {
  Bytes K = FromHex(Hex);
  EXPECT_EQ(K.size(), 16u) << Hex;
  return new UL(K.data());
}

MXFFilePtr MemoryFile(const Bytes &Content) {
  MXFFilePtr File = new MXFFile();
  EXPECT_TRUE(File->OpenMemoryBuffer(new DataChunk(static_cast<UInt32>(Content.size()), Content.data()), 0));
  return File;
}

// Value byte i is i % 251, so that a byte shows where it came from.
Bytes Pattern(size_t Count, size_t From = 0) {
  Bytes Out(Count);
  for (size_t i = 0; i < Count; i++) Out[i] = static_cast<UInt8>((From + i) % 251);
  return Out;
}

// Picture element key, the BER field as given, then the value bytes that are there.
Bytes HandMadeKLV(const std::string &Ber, size_t ValueBytes) {
  return qmtest::Concat(qmtest::Concat(FromHex(PictureKey), FromHex(Ber)), Pattern(ValueBytes));
}

TEST(KLVKeys, ElementKindTrackNumberAndSystemItem) {
  struct Case {
    const char *Key;
    bool Valid;
    UInt8 Item, Count, Type, Number;
    UInt32 Track;
    bool System;
  } Cases[] = {
      {PictureKey, true, 0x15, 0x01, 0x05, 0x00, 0x15010500u, false},
      // Version byte and mapping kind byte are not looked at.
      {"06 0E 2B 34 01 02 01 0A 0D 01 03 01 15 01 05 00", true, 0x15, 0x01, 0x05, 0x00, 0x15010500u, false},
      {"06 0E 2B 34 01 02 01 01 0D 01 03 7F 16 02 03 04", true, 0x16, 0x02, 0x03, 0x04, 0x16020304u, false},
      {"06 0E 2B 34 01 02 01 01 0D 01 03 01 FF FE FD FC", true, 0xFF, 0xFE, 0xFD, 0xFC, 0xFFFEFDFCu, false},
      // Byte 4 = 02: a system item (byte 5 not looked at), never an element.
      {"06 0E 2B 34 02 02 01 01 0D 01 03 01 15 01 05 00", false, 0, 0, 0, 0, 0, true},
      {"06 0E 2B 34 02 53 01 05 0D 01 03 7F 14 02 01 00", false, 0, 0, 0, 0, 0, true},
      // Byte 5 matters for an element.
      {"06 0E 2B 34 01 53 01 01 0D 01 03 01 15 01 05 00", false, 0, 0, 0, 0, 0, false},
      // Partition pack, wrong byte 6, 8, 9, 10 or 0.
      {"06 0E 2B 34 02 05 01 01 0D 01 02 01 01 02 04 00", false, 0, 0, 0, 0, 0, false},
      {"06 0E 2B 34 01 02 02 01 0D 01 03 01 15 01 05 00", false, 0, 0, 0, 0, 0, false},
      {"06 0E 2B 34 01 02 01 01 0E 01 03 01 15 01 05 00", false, 0, 0, 0, 0, 0, false},
      {"06 0E 2B 34 01 02 01 01 0D 02 03 01 15 01 05 00", false, 0, 0, 0, 0, 0, false},
      {"06 0E 2B 34 02 02 01 01 0D 01 02 01 15 01 05 00", false, 0, 0, 0, 0, 0, false},
      {"07 0E 2B 34 01 02 01 01 0D 01 03 01 15 01 05 00", false, 0, 0, 0, 0, 0, false},
  };
  for (const Case &C : Cases) {
    ULPtr Key = KeyOf(C.Key);
    GCElementKind Kind = ElementKindOfKey(Key);
    EXPECT_EQ(Kind.IsValid, C.Valid) << C.Key;
    EXPECT_EQ(Kind.ItemType, C.Item) << C.Key;
    EXPECT_EQ(Kind.Count, C.Count) << C.Key;
    EXPECT_EQ(Kind.ElementType, C.Type) << C.Key;
    EXPECT_EQ(Kind.Number, C.Number) << C.Key;
    EXPECT_EQ(TrackNumberOfKey(Key), C.Track) << C.Key;
    EXPECT_EQ(IsSystemItemKey(Key), C.System) << C.Key;
    // The object answers from its key.
    KLVObjectPtr Object = new KLVObject(Key);
    EXPECT_EQ(Object->ElementKind().IsValid, C.Valid) << C.Key;
    EXPECT_EQ(Object->TrackNumber(), C.Track) << C.Key;
    EXPECT_EQ(Object->IsSystemItem(), C.System) << C.Key;
  }
  KLVObjectPtr NoKey = new KLVObject();
  EXPECT_FALSE(NoKey->ElementKind().IsValid);
  EXPECT_EQ(NoKey->TrackNumber(), 0u);
  EXPECT_FALSE(NoKey->IsSystemItem());
}

TEST(KLVObject, SetSourceCopiesIntoAnUnsetDestinationOnly) {
  MXFFilePtr First = MemoryFile(Pattern(64));
  MXFFilePtr Second = MemoryFile(Pattern(64));
  KLVObjectPtr Object = new KLVObject();
  EXPECT_EQ(Object->GetLocation(), -1);
  EXPECT_EQ(Object->GetKLSize(), -1);
  EXPECT_EQ(Object->SourceText(), "memory buffer");

  First->Seek(7);
  Object->SetSource(First, -1);
  EXPECT_TRUE(Object->Source.IsSet);
  EXPECT_EQ(Object->GetLocation(), 7);
  EXPECT_EQ(Object->SourceText(), "Memory File");
  EXPECT_TRUE(Object->Destination.IsSet);
  EXPECT_TRUE(Object->Destination.File == First);
  EXPECT_EQ(Object->Destination.Offset, 7);

  // The destination has been set by the copy: a new source leaves it.
  Object->SetSource(Second, 30);
  EXPECT_TRUE(Object->Source.File == Second);
  EXPECT_EQ(Object->GetLocation(), 30);
  EXPECT_TRUE(Object->Destination.File == First);
  EXPECT_EQ(Object->Destination.Offset, 7);

  // A destination given first is kept too.
  KLVObjectPtr Other = new KLVObject();
  Second->Seek(12);
  Other->SetDestination(Second, -1);
  EXPECT_EQ(Other->Destination.Offset, 12);
  EXPECT_FALSE(Other->Source.IsSet);
  Other->SetSource(First, 3);
  EXPECT_TRUE(Other->Destination.File == Second);
  EXPECT_EQ(Other->Destination.Offset, 12);

  // The object keeps its files alive.
  Int32 Before = First->GetRefCount();
  Object = nullptr;
  EXPECT_EQ(First->GetRefCount(), Before - 1);
}

// The key-and-length size follows the BER field's width; the handle points at the KLV's key.
TEST(KLVObject, ReadKLVHeaderAtEveryLengthWidth) {
  struct Case {
    const char *Ber;
    Int32 KLSize;
  } Cases[] = {{"05", 17}, {"81 05", 18}, {"83 00 00 05", 20}, {"84 00 00 00 05", 21},
               {"88 00 00 00 00 00 00 00 05", 25}, {"80", 17}};
  for (const Case &C : Cases) {
    Length Expected = std::string(C.Ber) == "80" ? 0 : 5;
    Bytes Content = qmtest::Concat(FromHex("AA BB CC"), HandMadeKLV(C.Ber, 5));
    MXFFilePtr File = MemoryFile(Content);
    File->Seek(3);
    KLVObjectPtr Object = File->ReadKLVHeader();
    ASSERT_FALSE(Object.IsNull()) << C.Ber;
    EXPECT_EQ(Object->GetLocation(), 3) << C.Ber;
    EXPECT_EQ(Object->GetKLSize(), C.KLSize) << C.Ber;
    EXPECT_EQ(Object->Destination.KeyLengthSize, C.KLSize) << C.Ber;
    EXPECT_EQ(Object->GetLength(), Expected) << C.Ber;
    EXPECT_EQ(Object->Source.Length, Expected) << C.Ber;
    EXPECT_EQ(Object->TrackNumber(), 0x15010500u) << C.Ber;
    EXPECT_EQ(File->Tell(), 3 + C.KLSize) << C.Ber;
    EXPECT_EQ(Object->ReadData(), static_cast<UInt32>(Expected)) << C.Ber;
    EXPECT_EQ(qmtest::Hex(Object->GetData().GetData(), static_cast<int>(Object->GetData().GetSize())),
              qmtest::Hex(Pattern(static_cast<size_t>(Expected))))
        << C.Ber;
  }
}

TEST(KLVObject, ReadDataOffsetsAndSizes) {
  MXFFilePtr File = MemoryFile(qmtest::Concat(HandMadeKLV("82 03 E8", 1000), FromHex("01 02 03")));
  KLVObjectPtr Object = File->ReadKLVHeader();
  ASSERT_FALSE(Object.IsNull());
  ASSERT_EQ(Object->GetLength(), 1000);
  struct Case {
    Int64 Offset;
    UInt32 Size;
    UInt32 Got;
  } Cases[] = {
      {0, 0, 1000},   {0, 100, 100},  {0, 5000, 1000}, {990, 100, 10}, {999, 0, 1},
      {1000, 100, 0}, {1000, 0, 0},   {5000, 0, 0},    {-1, 10, 0},    {-1000, 0, 0},
  };
  for (const Case &C : Cases) {
    // Start each read with bytes in the buffer: a read of nothing empties it.
    Object->ReadDataFrom(0, 3);
    std::string Label = std::to_string(C.Offset) + "," + std::to_string(C.Size);
    EXPECT_EQ(Object->ReadDataFrom(C.Offset, C.Size), C.Got) << Label;
    DataChunk &Data = Object->GetData();
    ASSERT_EQ(Data.GetSize(), C.Got) << Label;
    if (C.Got) {
      EXPECT_EQ(qmtest::Hex(Data.GetData(), static_cast<int>(C.Got)),
                qmtest::Hex(Pattern(C.Got, static_cast<size_t>(C.Offset))))
          << Label;
    }
  }
  EXPECT_EQ(Object->ReadData(), 1000u);
  EXPECT_EQ(Object->ReadData(7), 7u);
  EXPECT_EQ(Object->GetData().GetSize(), 7u);
}

// A length of 4 GiB + 50 over a file of 200 value bytes: a bounded read gets what it asked for
// from the 64-bit count, an unbounded one is refused, and no read allocates beyond the file.
TEST(KLVObject, ValueBeyond4GiB) {
  Bytes Content = HandMadeKLV("88 00 00 00 01 00 00 00 32", 200);
  qmtest::MemoryFileFactory Factory(Content);
  for (int Kind = 0; Kind < 3; Kind++) {
    const char *Name = Kind == 0 ? "memory" : Kind == 1 ? "stream" : "stream without end";
    MXFFilePtr File;
    if (Kind == 0) {
      File = MemoryFile(Content);
    } else {
      Factory.FailSeekEnd = Kind == 2;
      File = new MXFFile();
      File->Open(MakeObjectFileName(&Factory), true);
      ASSERT_TRUE(File->IsOpen);
      // The failed run-in search left the stream at its end.
      File->Seek(0);
    }
    KLVObjectPtr Object = File->ReadKLVHeader();
    ASSERT_FALSE(Object.IsNull()) << Name;
    EXPECT_EQ(Object->GetLength(), 0x100000032ll) << Name;

    qmtest::DiagnosticRecorder Messages;
    EXPECT_EQ(Object->ReadDataFrom(0, 100), 100u) << Name;
    EXPECT_EQ(Object->GetData().GetData()[99], 99) << Name;
    EXPECT_TRUE(Messages.Messages().empty()) << Name;

    EXPECT_EQ(Object->ReadData(0), 0u) << Name;
    EXPECT_TRUE(Messages.Saw("Tried to read > 4GBytes, but this platform can only handle <= 4GByte chunks\n"))
        << Name;
    EXPECT_EQ(Object->ReadDataFrom(50, 0), 0u) << Name;

    // Exactly 4 GiB - 1 bytes asked for: only what the file still holds is allocated and read.
    Messages.Clear();
    EXPECT_EQ(Object->ReadDataFrom(51, 0), 149u) << Name;
    EXPECT_EQ(Object->GetData().GetSize(), 149u) << Name;
    EXPECT_LE(Object->GetData().GetCapacity(), 0x100000u) << Name;
    EXPECT_EQ(Object->GetData().GetData()[0], 51) << Name;
    EXPECT_FALSE(Messages.Saw("Tried to read > 4GBytes, but this platform can only handle <= 4GByte chunks\n"))
        << Name;
    if (Kind == 0) {
      EXPECT_LE(Object->GetData().GetCapacity(), 200u);
    }
  }
}

// A value cut short by the end of the file reads what is there, and the buffer holds exactly it.
TEST(KLVObject, TruncatedValueGivesAShortRead) {
  Bytes Content = HandMadeKLV("82 03 E8", 600);
  qmtest::MemoryFileFactory Factory(Content);
  MXFFilePtr Stream = new MXFFile();
  Stream->Open(MakeObjectFileName(&Factory), true);
  for (MXFFilePtr File : {MemoryFile(Content), Stream}) {
    File->Seek(0);
    KLVObjectPtr Object = File->ReadKLVHeader();
    ASSERT_FALSE(Object.IsNull());
    EXPECT_EQ(Object->GetLength(), 1000);
    EXPECT_EQ(Object->ReadData(), 600u);
    ASSERT_EQ(Object->GetData().GetSize(), 600u);
    EXPECT_EQ(qmtest::Hex(Object->GetData().GetData(), 600), qmtest::Hex(Pattern(600)));
    EXPECT_EQ(Object->ReadDataFrom(500, 200), 100u);
    EXPECT_EQ(Object->GetData().GetSize(), 100u);
    EXPECT_EQ(Object->ReadDataFrom(700, 200), 0u);
    EXPECT_EQ(Object->GetData().GetSize(), 0u);
  }
}

// Hostile headers: no handle when the key or length is cut short or out of range; a length
// beyond the file gives a handle whose reads are short. Each finishes at once.
TEST(KLVObject, HostileHeaders) {
  std::string Key = PictureKey;
  struct Case {
    std::string Hex;
    bool Handle;
    UInt32 ReadAll;  // ReadData(0)
    UInt32 Read100;  // ReadData(100)
  } Cases[] = {
      {"", false, 0, 0},
      {"06 0E 2B 34 01 02 01 01 0D 01", false, 0, 0},
      {Key, false, 0, 0},
      {Key + " 83 00 00", false, 0, 0},
      {Key + " 88 00", false, 0, 0},
      {Key + " 89 00 00 00 00 00 00 00 00 05 01 02 03 04 05", false, 0, 0},
      {Key + " 88 80 00 00 00 00 00 00 00 01 02", false, 0, 0},
      {Key + " 84 FF FF FF FF 01 02 03", true, 3, 3},
      {Key + " 88 7F FF FF FF FF FF FF FF 01 02 03", true, 0, 3},
      {Key + " 83 10 00 00", true, 0, 0},
  };
  for (const Case &C : Cases) {
    Bytes Content = FromHex(C.Hex);
    qmtest::MemoryFileFactory Factory(Content);
    MXFFilePtr Stream = new MXFFile();
    Stream->Open(MakeObjectFileName(&Factory), true);
    for (MXFFilePtr File : {MemoryFile(Content), Stream}) {
      File->Seek(0);
      KLVObjectPtr Object = File->ReadKLVHeader();
      ASSERT_EQ(Object.IsNull(), !C.Handle) << C.Hex;
      if (!Object) continue;
      EXPECT_GE(Object->GetLength(), 0) << C.Hex;
      EXPECT_EQ(Object->ReadData(), C.ReadAll) << C.Hex;
      EXPECT_EQ(Object->GetData().GetSize(), C.ReadAll) << C.Hex;
      EXPECT_EQ(Object->ReadData(100), C.Read100) << C.Hex;
      EXPECT_LE(Object->GetData().GetCapacity(), Content.size()) << C.Hex;
    }
  }
}

class RecordingReader : public KLVReadHandler_Base {
public:
  UInt32 ReadData(DataChunk &Buffer, const KLVObjectPtr &Source, Int64 Offset, UInt32 Size) override {
    Seen = Source.GetPtr();
    SeenOffset = Offset;
    SeenSize = Size;
    const UInt8 Bytes[2] = {0xC1, 0xC2};
    Buffer.SetBytes(2, Bytes);
    return 2;
  }
  KLVObject *Seen = nullptr;
  Int64 SeenOffset = 0;
  UInt32 SeenSize = 0;
};

TEST(KLVObject, ReadErrorsAndReadHandler) {
  qmtest::DiagnosticRecorder Messages;
  KLVObjectPtr Object = new KLVObject();
  EXPECT_EQ(Object->ReadKL(), 0);
  EXPECT_TRUE(Messages.Saw("KLVObject::Base_ReadKL() called with no SourceFile defined\n"));
  EXPECT_EQ(Object->ReadData(), 0u);
  EXPECT_TRUE(Messages.Saw(
      "Call to KLVObject::Base_ReadDataFrom() with no read handler defined and DataBase undefined\n"));
  Object->SetSource(nullptr, 5);
  EXPECT_EQ(Object->ReadData(), 0u);
  EXPECT_TRUE(Messages.Saw(
      "Call to KLVObject::Base_ReadDataFrom() with no read handler defined and source file not set\n"));

  // A handler takes the place of the file, also into a caller's buffer.
  RecordingReader *Reader = new RecordingReader();
  KLVReadHandlerPtr Handler = Reader;
  Object->SetReadHandler(Handler);
  EXPECT_EQ(Object->ReadDataFrom(7, 3), 2u);
  EXPECT_EQ(Reader->Seen, Object.GetPtr());
  EXPECT_EQ(Reader->SeenOffset, 7);
  EXPECT_EQ(Reader->SeenSize, 3u);
  EXPECT_EQ(Object->GetData().HexText(), "c1 c2");
  DataChunkPtr Mine = new DataChunk();
  EXPECT_EQ(Object->Base_ReadDataFrom(*Mine, 0, 0), 2u);
  EXPECT_EQ(Mine->GetSize(), 2u);

  // A key that cannot be read leaves the object without one.
  KLVObjectPtr Cut = new KLVObject(KeyOf(PictureKey));
  Cut->SetSource(MemoryFile(FromHex("06 0E 2B")), 0);
  EXPECT_EQ(Cut->ReadKL(), 0);
  EXPECT_TRUE(Cut->GetUL().IsNull());

  Object->SetLength(9);
  Object->SetDataBase(44);
  EXPECT_EQ(Object->GetDataBase(), 44);
  Object->Init();
  EXPECT_EQ(Object->GetLength(), 0);
  EXPECT_EQ(Object->GetDataBase(), 0);
}

// Written key, length and value read back as a handle; rewriting keeps the length field's width.
TEST(KLVObject, WriteRoundTripThroughAMemoryFile) {
  MXFFilePtr File = MemoryFile({});
  KLVObjectPtr Object = new KLVObject(KeyOf(PictureKey));
  Object->SetDestination(File, 0);
  Object->SetLength(300);
  Bytes Value = Pattern(300);
  ASSERT_TRUE(Object->GetData().SetBytes(300, Value.data()));
  EXPECT_EQ(Object->WriteKL(), 20);
  EXPECT_EQ(Object->GetKLSize(), 20);
  EXPECT_EQ(Object->WriteData(), 300u);
  EXPECT_EQ(File->Buffer->GetSize(), 320u);

  File->Seek(0);
  KLVObjectPtr Back = File->ReadKLVHeader();
  ASSERT_FALSE(Back.IsNull());
  EXPECT_TRUE(*Back->GetUL() == *Object->GetUL());
  EXPECT_EQ(Back->GetLength(), 300);
  EXPECT_EQ(Back->GetKLSize(), 20);
  EXPECT_EQ(Back->ReadData(), 300u);
  EXPECT_EQ(qmtest::Hex(Back->GetData().GetData(), 300), qmtest::Hex(Value));

  // Parts of the value: from a start in Data, to an offset in the value, from the caller's bytes.
  EXPECT_EQ(Object->WriteDataSpan(290, 0), 10u);
  EXPECT_EQ(File->Buffer->GetData()[20], 290 % 251);
  EXPECT_EQ(Object->WriteDataAt(100, 2), 2u);
  EXPECT_EQ(File->Buffer->GetData()[120], 0);
  EXPECT_EQ(File->Buffer->GetData()[121], 1);
  const UInt8 Mark[3] = {0xEE, 0xEF, 0xF0};
  EXPECT_EQ(Object->WriteDataTo(Mark, 297, 3), 3u);
  EXPECT_EQ(File->Buffer->GetSize(), 320u);
  EXPECT_EQ(File->Buffer->GetData()[319], 0xF0);

  // The read handle rewrites its key and length in place, in the width it was read with.
  Back->SetLength(7);
  EXPECT_EQ(Back->WriteKL(), 20);
  EXPECT_EQ(qmtest::Hex(File->Buffer->GetData() + 16, 4), "83 00 00 07");
  EXPECT_EQ(Back->WriteKL(2), 18);
  EXPECT_EQ(qmtest::Hex(File->Buffer->GetData() + 16, 2), "81 07");
  EXPECT_EQ(Back->Base_WriteKL(9, 5), 25);
  EXPECT_EQ(qmtest::Hex(File->Buffer->GetData() + 16, 9), "88 00 00 00 00 00 00 00 05");
}

TEST(KLVObject, WriteErrorsWriteNothing) {
  struct Case {
    const char *Name;
    int Setup;  // 0 no destination, 1 no location, 2 no key-and-length yet, 3 no key, 4 no length
    const char *Message;
  } Cases[] = {
      {"no destination", 0, "Call to KLVObject::Base_WriteKL() with destination file not set\n"},
      {"no location", 1, "Call to KLVObject::Base_WriteKL() with destination file location undefined\n"},
      {"no key", 3, "Call to KLVObject::Base_WriteKL() with no key defined\n"},
      {"no length", 4, "Call to KLVObject::Base_WriteKL() with length undefined\n"},
  };
  for (const Case &C : Cases) {
    qmtest::DiagnosticRecorder Messages;
    MXFFilePtr File = MemoryFile({});
    KLVObjectPtr Object = new KLVObject(C.Setup == 3 ? ULPtr() : KeyOf(PictureKey));
    if (C.Setup != 0) Object->SetDestination(File, 0);
    if (C.Setup == 1) Object->Destination.Offset = -1;
    Object->SetLength(C.Setup == 4 ? -1 : 10);
    EXPECT_EQ(Object->WriteKL(), 0) << C.Name;
    EXPECT_TRUE(Messages.Saw(C.Message)) << C.Name;
    EXPECT_EQ(File->Buffer->GetSize(), 0u) << C.Name;
  }

  struct DataCase {
    const char *Name;
    int Setup;  // 0 no destination, 1 no location, 2 no key-and-length yet
    const char *Message;
  } DataCases[] = {
      {"no destination", 0, "Call to KLVObject::Base_WriteDataTo() with destination file not set\n"},
      {"no location", 1, "Call to KLVObject::Base_WriteDataTo() with destination file location undefined\n"},
      {"before the key", 2, "Call to KLVObject::Base_WriteDataTo() before call to KLVObject::Base_WriteKL()\n"},
  };
  const UInt8 Two[2] = {1, 2};
  for (const DataCase &C : DataCases) {
    qmtest::DiagnosticRecorder Messages;
    MXFFilePtr File = MemoryFile({});
    KLVObjectPtr Object = new KLVObject(KeyOf(PictureKey));
    if (C.Setup != 0) Object->SetDestination(File, 0);
    if (C.Setup == 1) Object->Destination.Offset = -1;
    EXPECT_EQ(Object->WriteDataTo(Two, 0, 2), 0u) << C.Name;
    EXPECT_TRUE(Messages.Saw(C.Message)) << C.Name;
    EXPECT_EQ(File->Buffer->GetSize(), 0u) << C.Name;
  }

  // Nothing to write: size 0, or a start at or beyond the end of Data (no message either way).
  qmtest::DiagnosticRecorder Messages;
  MXFFilePtr File = MemoryFile({});
  KLVObjectPtr Object = new KLVObject(KeyOf(PictureKey));
  Object->SetDestination(File, 0);
  Object->SetLength(4);
  ASSERT_EQ(Object->WriteKL(), 20);
  ASSERT_TRUE(Object->GetData().SetBytes(2, Two));
  EXPECT_EQ(Object->WriteDataTo(Two, 0, 0), 0u);
  for (Int64 Start : {2ll, 3ll, 1000000ll, -1ll}) {
    EXPECT_EQ(Object->WriteDataFrom(0, Start, 0), 0u) << Start;
    EXPECT_EQ(Object->WriteDataSpan(Start, 1), 0u) << Start;
  }
  EXPECT_EQ(File->Buffer->GetSize(), 20u);
  EXPECT_TRUE(Messages.Messages().empty());
  EXPECT_EQ(Object->WriteDataFrom(2, 1, 5), 1u);
  EXPECT_EQ(File->Buffer->GetSize(), 23u);
  EXPECT_EQ(File->Buffer->GetData()[22], 2);
}

class FixtureKLVs : public ::testing::TestWithParam<std::string> {};

// Handles from position 0 tile the file up to its end, and each packet ffprobe lists at a key is
// an essence element of the right item type whose value is the packet.
TEST_P(FixtureKLVs, HandlesTileTheFileAndMeetThePackets) {
  const std::string Base = GetParam();
  MXFFilePtr File = new MXFFile();
  ASSERT_TRUE(File->Open(qmtest::FixturePath(Base + ".mxf"), true));
  File->SeekEnd();
  const Position End = File->Tell();

  std::map<Position, KLVObjectPtr> Handles;
  Position Here = 0;
  File->Seek(0);
  for (KLVObjectPtr Object = File->ReadKLVHeader(); Object; Object = File->ReadKLVHeader()) {
    ASSERT_EQ(Object->GetLocation(), Here);
    Handles[Here] = Object;
    Here = Object->GetLocation() + Object->GetKLSize() + Object->GetLength();
    ASSERT_LE(Here, End);
    File->Seek(Here);
  }
  EXPECT_EQ(Here, End) << Base;

  std::map<std::string, std::string> Streams = qmtest::ReadFlatView(Base + ".streams.txt");
  // CP-compatible (D-10) and compound (DV) items have their own item types.
  const bool D10 = Base.compare(0, 4, "d10_") == 0;
  const bool DV = Streams["streams.stream.0.codec_name"] == "dvvideo";
  UInt8 PictureItem = D10 ? 0x05 : DV ? 0x18 : 0x15;
  UInt8 SoundItem = D10 ? 0x06 : 0x16;
  bool HasSound = false, HasVideo = false;
  for (int i = 0; Streams.count("streams.stream." + std::to_string(i) + ".codec_type"); i++) {
    HasSound = HasSound || Streams["streams.stream." + std::to_string(i) + ".codec_type"] == "audio";
    HasVideo = HasVideo || Streams["streams.stream." + std::to_string(i) + ".codec_type"] == "video";
  }
  const bool ClipWrapped = Base.compare(0, 7, "opatom_") == 0;
  std::vector<UInt8> All = qmtest::ReadFixtureBytes(Base + ".mxf");
  int Video = 0, SoundAtKey = 0;
  for (const qmtest::FfprobePacket &P : qmtest::ReadFfprobePackets(Base)) {
    Position Pos = P.Pos - File->RunInSize;
    auto Found = Handles.find(Pos);
    std::string Where = Base + " packet at " + std::to_string(P.Pos);
    bool IsVideo = Streams["streams.stream." + std::to_string(P.Stream) + ".codec_type"] == "video";
    if ((!IsVideo || ClipWrapped) && Found == Handles.end()) continue;  // inside a clip-wrapped element
    ASSERT_NE(Found, Handles.end()) << Where;
    KLVObjectPtr Object = Found->second;
    GCElementKind Kind = Object->ElementKind();
    EXPECT_TRUE(Kind.IsValid) << Where;
    EXPECT_EQ(Kind.ItemType, IsVideo ? PictureItem : SoundItem) << Where;
    EXPECT_EQ(Object->TrackNumber() >> 24, static_cast<UInt32>(IsVideo ? PictureItem : SoundItem)) << Where;
    EXPECT_FALSE(Object->IsSystemItem()) << Where;
    if (!IsVideo) {
      SoundAtKey++;
      continue;
    }
    EXPECT_EQ(Object->GetLength(), P.Size) << Where;
    if (Video++ == 0) {
      // The value read through the handle is the file's bytes behind the key and length.
      ASSERT_EQ(Object->ReadData(), static_cast<UInt32>(P.Size)) << Where;
      size_t ValueAt = static_cast<size_t>(P.Pos + Object->GetKLSize());
      ASSERT_LE(ValueAt + static_cast<size_t>(P.Size), All.size());
      EXPECT_EQ(std::memcmp(Object->GetData().GetData(), All.data() + ValueAt, static_cast<size_t>(P.Size)), 0)
          << Where;
      EXPECT_EQ(Object->SourceText(), qmtest::FixturePath(Base + ".mxf"));
    }
  }
  // Every file but the OP-Atom ones has frame-wrapped pictures and sound where it has them.
  if (!ClipWrapped) {
    EXPECT_EQ(Video > 0, HasVideo) << Base;
    EXPECT_EQ(SoundAtKey > 0, HasSound) << Base;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureKLVs, ::testing::ValuesIn(qmtest::FixtureNames()));

} // namespace
