// The two readers on a real fixture under Wine: the file reader through CreateFileW, the stream
// reader over Media Foundation's own byte streams (a file from MFCreateFile, and memory).
#include "filereader.h"
#include "streamreader.h"

#include "dictionary.h"
#include "fixtures.h"
#include "opencore.h"

#include <gtest/gtest.h>

#include <mfapi.h>
#include <shlwapi.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

// In mfplat, but not in the mingw-w64 headers.
extern "C" HRESULT WINAPI MFCreateMFByteStreamOnStream(IStream *Stream, IMFByteStream **ByteStream);

namespace {

// Both ways of getting at the fixture use this name, so the bytes compared against and the file
// the readers open are the same.
const char *const Fixture = "opatom_mpeg2.mxf";

// Widens char by char without decoding, so the result is right only for ASCII paths.
std::wstring Wide(const std::string &Text) { return std::wstring(Text.begin(), Text.end()); }

class Readers : public ::testing::Test {
protected:
  // MFCreateFile and the stream wrapper need the platform started, so it runs from before the
  // first test of the suite until after the last.
  static void SetUpTestSuite() { ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK); }
  static void TearDownTestSuite() { MFShutdown(); }

  void SetUp() override {
    Bytes = qmtest::ReadFixtureBytes(Fixture);
    // The tests compute positions such as Size - 100 and a modulus of Size - 509, and both must
    // stay positive.
    ASSERT_GT(Bytes.size(), 1000u);
    Path = Wide(qmtest::FixturePath(Fixture));
  }

  // The caller owns the one reference returned. EXPECT is used because ASSERT can only return from
  // a void function; callers check for null themselves.
  IMFByteStream *FileStream() {
    IMFByteStream *Stream = nullptr;
    EXPECT_EQ(MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_NONE, Path.c_str(), &Stream),
              S_OK);
    return Stream;
  }
  // Media Foundation's stream over a COM stream in memory.
  IMFByteStream *MemoryStream() {
    IStream *Memory = SHCreateMemStream(Bytes.data(), static_cast<UINT>(Bytes.size()));
    EXPECT_NE(Memory, nullptr);
    if (!Memory) return nullptr;
    IMFByteStream *Stream = nullptr;
    EXPECT_EQ(MFCreateMFByteStreamOnStream(Memory, &Stream), S_OK);
    // The byte stream holds its own reference to the COM stream, so the local one is dropped and
    // the memory goes away with the byte stream.
    Memory->Release();
    return Stream;
  }

  std::vector<uint8_t> Bytes;
  std::wstring Path;
};

// Rows: offsets and lengths over the whole file; expected bytes are the fixture's own, the result
// S_OK when the file holds every byte asked for and S_FALSE when it ends first.
TEST_F(Readers, ReadTheSameBytesAtTheSameOffsets) {
  const LONGLONG Size = static_cast<LONGLONG>(Bytes.size());
  struct Row {
    LONGLONG Position;
    LONG Length;
  };
  // The rows meet each edge of the file: {Size - 100, 100} ends exactly at the end and gives S_OK,
  // {Size - 10, 100} gets 10 bytes and S_FALSE, {Size, 8} gets none and S_FALSE. A length of 0 is
  // S_OK wherever it starts, since nothing asked for is missing.
  const Row Rows[] = {{0, 16},           {0, 1},          {1, 4096},       {Size / 2, 65536},   {Size - 100, 100},
                      {Size - 10, 100},  {Size - 1, 1},   {Size, 8},       {Size + 50, 8},      {12345, 0},
                      {0, static_cast<LONG>(Size)},       {0, static_cast<LONG>(Size) + 1}};
  // Open returns an object even when the file cannot be opened, so the pointer and IsOpen are
  // checked separately.
  CFileReader *File = CFileReader::Open(Path.c_str());
  ASSERT_NE(File, nullptr);
  ASSERT_TRUE(File->IsOpen()) << std::hex << File->OpenResult();
  IMFByteStream *OnFile = FileStream(), *InMemory = MemoryStream();
  ASSERT_TRUE(OnFile && InMemory);
  // Each stream reader takes its own reference, so the test still owns those in OnFile and
  // InMemory and gives them back near the end.
  StreamReader *FromFile = StreamReader::Create(OnFile), *FromMemory = StreamReader::Create(InMemory);
  ASSERT_TRUE(FromFile && FromMemory);
  struct Named {
    const char *Name;
    IStreamReader *Reader;
  };
  const Named All[] = {{"file reader", File}, {"stream reader on a file", FromFile},
                       {"stream reader on memory", FromMemory}};

  for (const Row &R : Rows) {
    for (const Named &N : All) {
      SCOPED_TRACE(std::string(N.Name) + " at " + std::to_string(R.Position) + " for " + std::to_string(R.Length));
      // The extra byte is a guard at index Length that must keep its 0xCD. It also keeps data()
      // non-null for the row of length 0, so that row does not run into the E_POINTER check.
      std::vector<uint8_t> Buffer(static_cast<size_t>(R.Length) + 1, 0xCD);
      HRESULT Result = N.Reader->SyncRead(R.Position, R.Length, Buffer.data());
      // The bytes the file can supply: for {Size - 10, 100} that is min(100, 10) = 10, and from
      // Size onwards it is 0.
      LONGLONG Present = R.Position >= Size ? 0 : std::min<LONGLONG>(R.Length, Size - R.Position);
      EXPECT_EQ(Result, Present == R.Length ? S_OK : S_FALSE);
      // The position is clamped because Size + 50 would form a pointer beyond the vector; there
      // Present is 0 and nothing is compared.
      ASSERT_EQ(std::memcmp(Buffer.data(), Bytes.data() + std::min(R.Position, Size), static_cast<size_t>(Present)), 0);
      EXPECT_EQ(Buffer[static_cast<size_t>(R.Length)], 0xCD); // nothing written past the length
    }
  }

  for (const Named &N : All) {
    SCOPED_TRACE(N.Name);
    // Only the total asked for: only it is written.
    LONGLONG Total = -1, Available = -7;
    EXPECT_EQ(N.Reader->Length(&Total, nullptr), S_OK);
    EXPECT_EQ(Total, Size);
    EXPECT_EQ(N.Reader->Length(nullptr, &Available), S_OK);
    EXPECT_EQ(Available, Size);
    EXPECT_EQ(N.Reader->Length(nullptr, nullptr), S_OK);
    // No further interfaces, not even IUnknown.
    void *Object = N.Reader;
    EXPECT_EQ(N.Reader->QueryInterface(IID_IUnknown, &Object), E_NOINTERFACE);
    // Object held the reader's address before the call, so null here shows that the failed query
    // cleared it.
    EXPECT_EQ(Object, nullptr);
    EXPECT_EQ(N.Reader->RequestAllocator(nullptr, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(N.Reader->Request(nullptr, 0), E_NOTIMPL);
    EXPECT_EQ(N.Reader->WaitForNext(0, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(N.Reader->SyncReadAligned(nullptr), E_NOTIMPL);
    EXPECT_EQ(N.Reader->EndFlush(), E_NOTIMPL);
    uint8_t Byte = 0;
    // Each of these two calls has one bad argument only, so each error code has a single cause.
    EXPECT_EQ(N.Reader->SyncRead(0, -1, &Byte), E_INVALIDARG);
    EXPECT_EQ(N.Reader->SyncRead(0, 4, nullptr), E_POINTER);
  }
  EXPECT_EQ(File->Flush(), E_NOINTERFACE);
  EXPECT_EQ(File->BeginFlush(), E_NOINTERFACE);
  // The stream reader passes on the byte stream's own answer (Wine's file stream: E_NOTIMPL).
  const HRESULT Own = OnFile->Flush();
  EXPECT_EQ(FromFile->Flush(), Own);
  EXPECT_EQ(FromFile->BeginFlush(), Own);

  // The stream readers keep their streams alive and give them back at the end.
  EXPECT_EQ(OnFile->Release(), 1u);
  // From here the readers hold the last references, so OnFile and InMemory are not to be used once
  // FromFile and FromMemory are released.
  EXPECT_EQ(InMemory->Release(), 1u);
  EXPECT_EQ(FromFile->AddRef(), 2u);
  EXPECT_EQ(FromFile->Release(), 1u);
  EXPECT_EQ(FromFile->Release(), 0u);
  EXPECT_EQ(FromMemory->Release(), 0u);
  EXPECT_EQ(File->Release(), 0u);
}

// Seek and SetPointer move the same pointer, which the steps trace: 100 from the beginning, 50
// further to 150, back 20 to 130, then 7 from the beginning. Origin 0 is the beginning, 1 the
// current position and 2 the end.
TEST_F(Readers, SeekAndSetPointer) {
  CFileReader *File = CFileReader::Open(Path.c_str());
  ASSERT_TRUE(File && File->IsOpen());
  IMFByteStream *OnFile = FileStream();
  ASSERT_NE(OnFile, nullptr);
  StreamReader *Stream = StreamReader::Create(OnFile);
  OnFile->Release();
  const LONGLONG Size = static_cast<LONGLONG>(Bytes.size());

  // The casts give the list one element type, which a braced list in a range-for needs.
  for (IStreamReader *Reader : {static_cast<IStreamReader *>(File), static_cast<IStreamReader *>(Stream)}) {
    ULONGLONG At = 0;
    EXPECT_EQ(Reader->Seek(0, 100, 0, &At), S_OK);
    EXPECT_EQ(At, 100u);
    EXPECT_EQ(Reader->Seek(1, 50, 0, &At), S_OK);
    EXPECT_EQ(At, 150u);
    LONGLONG Now = 0;
    EXPECT_EQ(Reader->SetPointer(-20, 1, &Now), S_OK);
    EXPECT_EQ(Now, 130);
    EXPECT_EQ(Reader->SetPointer(7, 0, nullptr), S_OK);
    // A move of 0 from the current position reads the pointer back, which shows that the call
    // before it worked although it was given nowhere to report.
    EXPECT_EQ(Reader->SetPointer(0, 1, &Now), S_OK);
    EXPECT_EQ(Now, 7);
  }
  // The file reader takes only the begin and current origins; the byte stream has no end origin.
  ULONGLONG At = 99;
  EXPECT_EQ(File->Seek(2, 0, 0, &At), E_INVALIDARG);
  // A refused move leaves the caller's variable as it was.
  EXPECT_EQ(At, 99u);
  LONGLONG Now = 0;
  EXPECT_EQ(File->SetPointer(-10, 2, &Now), E_INVALIDARG);
  // A read moves the pointer as a read at that position does.
  uint8_t Buffer[4];
  EXPECT_EQ(File->SyncRead(Size - 4, 4, Buffer), S_OK);
  EXPECT_EQ(File->SetPointer(0, 1, &Now), S_OK);
  EXPECT_EQ(Now, Size);
  File->Release();
  Stream->Release();
}

// A file that could not be opened reads nothing and says so; a reader without a stream likewise.
TEST_F(Readers, WithoutAFileOrStreamNothingSucceeds) {
  std::wstring Missing = Path + L".absent";
  CFileReader *File = CFileReader::Open(Missing.c_str());
  ASSERT_NE(File, nullptr);
  EXPECT_FALSE(File->IsOpen());
  // The error from opening is kept in the object, so it can be asked for after Open has returned.
  EXPECT_EQ(File->OpenResult(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  uint8_t Buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(File->SyncRead(0, 8, Buffer), E_HANDLE);
  // The failed read must leave the caller's buffer alone.
  EXPECT_EQ(Buffer[0], 1);
  LONGLONG Total = -1;
  EXPECT_EQ(File->Length(&Total, nullptr), E_HANDLE);
  EXPECT_EQ(Total, -1);
  ULONGLONG At = 5;
  EXPECT_EQ(File->Seek(0, 0, 0, &At), E_HANDLE);
  EXPECT_EQ(File->SetPointer(0, 0, nullptr), E_HANDLE);
  EXPECT_EQ(File->Release(), 0u);

  // Create accepts null and still makes an object. Its calls then fail with E_NOINTERFACE, where
  // the file reader without a file answers E_HANDLE.
  StreamReader *Stream = StreamReader::Create(nullptr);
  ASSERT_NE(Stream, nullptr);
  EXPECT_EQ(Stream->SyncRead(0, 8, Buffer), E_NOINTERFACE);
  EXPECT_EQ(Stream->Length(&Total, nullptr), E_NOINTERFACE);
  EXPECT_EQ(Stream->Flush(), E_NOINTERFACE);
  EXPECT_EQ(Stream->BeginFlush(), E_NOINTERFACE);
  EXPECT_EQ(Stream->Seek(0, 0, 0, &At), E_NOINTERFACE);
  EXPECT_EQ(Stream->SetPointer(0, 0, nullptr), E_NOINTERFACE);
  EXPECT_EQ(Stream->Release(), 0u);
}

// Positions past 4 GiB: a sparse file with a few bytes written 5 GiB in.
TEST_F(Readers, PositionsPastFourGiB) {
  // The process id in the name keeps test programs running at the same time off each other's file.
  const std::wstring Big = Wide(qmtest::ScratchPath(std::to_string(GetCurrentProcessId()) + "_sparse.bin"));
  // 5 GiB is 0x140000000. Cut to 32 bits it would be 0x40000000, a position inside the file that
  // holds zeros, so a truncated position shows up as wrong bytes.
  const LONGLONG Far = 5LL << 30;
  const char Tail[] = "far bytes";
  {
    // Share mode 0 lets nobody else open the file, so this handle is closed before the readers
    // open it.
    HANDLE Out = CreateFileW(Big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(Out, INVALID_HANDLE_VALUE);
    LARGE_INTEGER To;
    To.QuadPart = Far;
    DWORD Written = 0;
    ASSERT_TRUE(SetFilePointerEx(Out, To, nullptr, FILE_BEGIN));
    // sizeof counts the terminating zero, so 10 bytes are written and the file is Far + 10 long.
    // The string comparisons below rely on that zero.
    ASSERT_TRUE(WriteFile(Out, Tail, sizeof(Tail), &Written, nullptr));
    CloseHandle(Out);
  }
  CFileReader *File = CFileReader::Open(Big.c_str());
  ASSERT_TRUE(File && File->IsOpen());
  IMFByteStream *OnFile = nullptr;
  ASSERT_EQ(MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_NONE, Big.c_str(), &OnFile),
            S_OK);
  StreamReader *Stream = StreamReader::Create(OnFile);
  OnFile->Release();
  for (IStreamReader *Reader : {static_cast<IStreamReader *>(File), static_cast<IStreamReader *>(Stream)}) {
    LONGLONG Total = 0;
    EXPECT_EQ(Reader->Length(&Total, nullptr), S_OK);
    EXPECT_EQ(Total, Far + static_cast<LONGLONG>(sizeof(Tail)));
    char Buffer[32] = {};
    EXPECT_EQ(Reader->SyncRead(Far, sizeof(Tail), reinterpret_cast<BYTE *>(Buffer)), S_OK);
    EXPECT_STREQ(Buffer, Tail);
    // Four bytes into the tail 6 of the 10 are left, "bytes" and its zero, so a request for 20
    // ends early with S_FALSE.
    EXPECT_EQ(Reader->SyncRead(Far + 4, 20, reinterpret_cast<BYTE *>(Buffer)), S_FALSE);
    EXPECT_STREQ(Buffer, "bytes");
    ULONGLONG At = 0;
    EXPECT_EQ(Reader->Seek(0, Far + 1, 0, &At), S_OK);
    EXPECT_EQ(At, static_cast<ULONGLONG>(Far + 1));
  }
  File->Release();
  Stream->Release();
  DeleteFileW(Big.c_str());
}

// One job per thread. Reader and Bytes are shared and not owned; Mismatches is written by its own
// thread alone and read after that thread has ended, so it needs no lock.
struct ReadJob {
  IStreamReader *Reader;
  const std::vector<uint8_t> *Bytes;
  LONGLONG Start;
  int Mismatches;
};

DWORD WINAPI ReadMany(void *Argument) {
  ReadJob *Job = static_cast<ReadJob *>(Argument);
  const LONGLONG Size = static_cast<LONGLONG>(Job->Bytes->size());
  uint8_t Buffer[509];
  for (int i = 0; i < 200; i++) {
    // Scatters the reads: a job starting at 1000 goes to 1000, 8919, 16838 and so on, wrapped at
    // Size - 509. The position is therefore at most Size - 510, each read fits in the file, and
    // anything but S_OK counts as a mismatch.
    LONGLONG Position = (Job->Start + i * 7919LL) % (Size - static_cast<LONGLONG>(sizeof(Buffer)));
    if (Job->Reader->SyncRead(Position, sizeof(Buffer), Buffer) != S_OK ||
        std::memcmp(Buffer, Job->Bytes->data() + Position, sizeof(Buffer)) != 0)
      Job->Mismatches++;
  }
  return 0;
}

// The file reader's lock keeps each pointer move with its read, whatever other threads do.
TEST_F(Readers, FileReaderReadsRightFromSeveralThreads) {
  CFileReader *File = CFileReader::Open(Path.c_str());
  ASSERT_TRUE(File && File->IsOpen());
  constexpr int Threads = 4;
  ReadJob Jobs[Threads];
  HANDLE Handles[Threads];
  for (int t = 0; t < Threads; t++) {
    Jobs[t] = {File, &Bytes, t * 1000LL, 0};
    Handles[t] = CreateThread(nullptr, 0, ReadMany, &Jobs[t], 0, nullptr);
    ASSERT_NE(Handles[t], nullptr);
  }
  // The threads use Jobs and File from this stack frame, so all of them must end before the counts
  // are read and the reader is released.
  WaitForMultipleObjects(Threads, Handles, TRUE, INFINITE);
  for (int t = 0; t < Threads; t++) {
    CloseHandle(Handles[t]);
    EXPECT_EQ(Jobs[t].Mismatches, 0) << "thread " << t;
  }
  File->Release();
}

// The demultiplexer's input side reads the same file structure through either reader as through
// the test reader over the fixture's bytes.
class ReadersOpenTheCore : public qmtest::WithBuiltInDictionary {
protected:
  static void SetUpTestSuite() {
    // This function hides the base class's one of the same name, so the dictionary setup has to be
    // called explicitly.
    qmtest::WithBuiltInDictionary::SetUpTestSuite();
    ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
  }
  static void TearDownTestSuite() { MFShutdown(); }
};

TEST_F(ReadersOpenTheCore, SameStructureAsFromMemory) {
  for (const char *Name : {"opatom_mpeg2", "h264", "identification_utf8"}) {
    SCOPED_TRACE(Name);
    // The expected structure comes from a core connected to the same fixture, so no partition or
    // track numbers are written down here.
    qmtest::ConnectedCore Expected = qmtest::ConnectFixture(Name);
    ASSERT_EQ(Expected.Result, S_OK);
    std::wstring Path = Wide(qmtest::FixturePath(std::string(Name) + ".mxf"));

    CFileReader *File = CFileReader::Open(Path.c_str());
    ASSERT_TRUE(File && File->IsOpen());
    IMFByteStream *OnFile = nullptr;
    ASSERT_EQ(MFCreateFile(MF_ACCESSMODE_READ, MF_OPENMODE_FAIL_IF_NOT_EXIST, MF_FILEFLAGS_NONE, Path.c_str(), &OnFile),
              S_OK);
    StreamReader *Stream = StreamReader::Create(OnFile);
    OnFile->Release();
    for (IStreamReader *Reader : {static_cast<IStreamReader *>(File), static_cast<IStreamReader *>(Stream)}) {
      // A fresh core for each reader, destroyed at the end of the pass, so nothing parsed through
      // one reader can stand in for the other.
      CQMMxfDmxCore Core(nullptr);
      EXPECT_EQ(Core.GetInputPin()->Connect(Reader), S_OK);
      EXPECT_EQ(Core.GetPinCount(), Expected.Core->GetPinCount());
      // ASSERT rather than EXPECT, because the loop below indexes both lists with the same i.
      ASSERT_EQ(Core.Partitions.size(), Expected.Core->Partitions.size());
      // Two empty lists would also compare equal, so the fixture must yield at least one
      // partition; the same goes for the tracks below.
      EXPECT_GT(Core.Partitions.size(), 0u);
      for (size_t i = 0; i < Core.Partitions.size(); i++) {
        EXPECT_EQ(Core.Partitions[i]->EssenceOffset, Expected.Core->Partitions[i]->EssenceOffset);
        EXPECT_EQ(Core.Partitions[i]->EssenceSize, Expected.Core->Partitions[i]->EssenceSize);
      }
      EXPECT_EQ(Core.PackageTracks.size(), Expected.Core->PackageTracks.size());
      EXPECT_GT(Core.PackageTracks.size(), 0u);
      Core.GetInputPin()->Disconnect();
    }
    // The core gave back every reference it took.
    EXPECT_EQ(File->Release(), 0u);
    EXPECT_EQ(Stream->Release(), 0u);
  }
}

} // namespace
