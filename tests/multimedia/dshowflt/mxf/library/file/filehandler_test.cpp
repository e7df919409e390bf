/*
 * Checks how the file layer picks a handler for a name, and how that handler then behaves. A name
 * that starts with "object:" and carries a usable address leads to the factory living at that
 * address, and other names open as ordinary files on disk. The tests drive this first through the
 * free FileHandle functions with an in-memory factory, then through the standard factory directly
 * with scratch files. An object name holds a bare address, so the factory has to outlive each use
 * of its name.
 */
#include "file/filehandler.h"

#include "fixtures.h"
#include "memoryfile.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

namespace {

using namespace mxfcore;

std::string Hex(const void *Address) {
  char Buffer[32];
  // PRIxPTR writes the digits without a 0x, so each case below adds its own prefix or leaves it
  // out; what %p prints varies between C libraries.
  std::snprintf(Buffer, sizeof(Buffer), "%" PRIxPTR, reinterpret_cast<uintptr_t>(Address));
  return Buffer;
}

// Names that reach a live factory, and the rest of the name it is handed.
TEST(ObjectFileName, NamesReachTheFactoryWithTheRestOfTheName) {
  qmtest::MemoryFileFactory Factory({1, 2, 3});
  // The cast comes before the address is taken because a base subobject need not start where the
  // whole object does.
  const std::string Address = Hex(static_cast<FileHandlerFactory *>(&Factory));
  struct Case {
    std::string Name;
    std::string Rest;
  } Cases[] = {
      {MakeObjectFileName(&Factory), ""},
      {"object:0x" + Address, ""},
      {"OBJECT:0X" + Address, ""},
      {"Object:" + Address, ""},
      {"object:  0x" + Address, ""},
      {"object:0x" + Address + "|rest of name", "|rest of name"},
  };
  for (const Case &C : Cases) {
    Factory.Opened.clear();
    FileHandler *Handler = FileHandleOpenRead(C.Name.c_str());
    ASSERT_NE(Handler, nullptr) << C.Name;
    ASSERT_EQ(Factory.Opened.size(), 1u) << C.Name;
    EXPECT_EQ(Factory.Opened[0], C.Rest) << C.Name;
    // The first byte of {1, 2, 3} shows that the handler reads this factory's data.
    EXPECT_EQ(Handler->ReadByte(), 1);
    FileHandleClose(Handler);
  }
  EXPECT_EQ(Factory.OpenHandlers, 0);

  Factory.Opened.clear();
  FileHandleClose(FileHandleOpen(MakeObjectFileName(&Factory).c_str()));
  FileHandleClose(FileHandleCreate(MakeObjectFileName(&Factory).c_str()));
  EXPECT_EQ(Factory.Opened.size(), 2u);
}

TEST(ObjectFileName, WrittenNameIsTheSameInBothBuilds) {
  qmtest::MemoryFileFactory Factory({});
  std::string Name = MakeObjectFileName(&Factory);
  EXPECT_EQ(Name.rfind("object:0x", 0), 0u);
  EXPECT_EQ(Name.find("0x0x"), std::string::npos);
  // "object:0x" is 9 characters long, so the hex digits start at index 9.
  EXPECT_EQ(std::stoull(Name.substr(9), nullptr, 16),
            reinterpret_cast<uintptr_t>(static_cast<FileHandlerFactory *>(&Factory)));
}

// Without a usable address the whole name is an ordinary file name.
TEST(ObjectFileName, ZeroOrUnreadableAddressesGoToOrdinaryFiles) {
  const char *Names[] = {"object:0x0", "object:", "object:0x", "object:zz",
                         // wider than any pointer
                         "object:0x123456789abcdef0123"};
  for (const char *Name : Names) EXPECT_EQ(FileHandleOpenRead(Name), nullptr) << Name;

  std::string Path = qmtest::ScratchPath("object0.bin");
  qmtest::WriteFile(Path, {7});
  FileHandler *Handler = FileHandleOpenRead(Path.c_str());
  ASSERT_NE(Handler, nullptr);
  EXPECT_EQ(Handler->ReadByte(), 7);
  // The end of the data reads as -1, which no byte value from 0 to 255 can be mistaken for.
  EXPECT_EQ(Handler->ReadByte(), -1);
  EXPECT_TRUE(Handler->Eof());
  FileHandleClose(Handler);
}

TEST(FileLayer, CallsWithoutAHandler) {
  UInt8 Byte = 0;
  EXPECT_EQ(FileHandleRead(nullptr, &Byte, 1), 0);
  EXPECT_EQ(FileHandleWrite(nullptr, &Byte, 1), 0);
  EXPECT_EQ(FileHandleSeek(nullptr, 0), -1);
  EXPECT_EQ(FileHandleSeekEnd(nullptr), -1);
  EXPECT_EQ(FileHandleTell(nullptr), -1);
  // A loop that waits for end of file would never finish on a null handler, so validity needs its
  // own test.
  EXPECT_FALSE(FileHandleEof(nullptr));
  EXPECT_EQ(FileHandleClose(nullptr), 0);
  EXPECT_FALSE(FileHandleValid(nullptr));
}

TEST(StdFileHandler, CreateWriteReopenAndRead) {
  CStdFileHandlerFactory Factory;
  std::string Path = qmtest::ScratchPath("std.bin");
  FileHandler *Out = Factory.Create(Path.c_str());
  ASSERT_NE(Out, nullptr);
  // 0x0A, 0x0D and 0x1A are bytes that a Windows text-mode stream would translate or take as the
  // end, so they show up a file not opened as binary.
  const UInt8 Bytes[] = {0x06, 0x0E, 0x0A, 0x0D, 0x1A};
  EXPECT_EQ(Out->Write(Bytes, sizeof(Bytes)), 5);
  EXPECT_EQ(Out->Tell(), 5);
  Out->Close();
  EXPECT_TRUE(Factory.Exists(Path.c_str()));
  EXPECT_FALSE(Factory.Exists((Path + ".none").c_str()));
  EXPECT_EQ(Factory.OpenRead((Path + ".none").c_str()), nullptr);

  FileHandler *In = Factory.OpenRead(Path.c_str());
  ASSERT_NE(In, nullptr);
  EXPECT_EQ(In->Seek(2), 0);
  EXPECT_EQ(In->ReadByte(), 0x0A);
  UInt8 Back[8];
  // Seek(2) and one ReadByte leave the position at 3, so 2 of the 5 bytes remain and a request for
  // 8 comes back short.
  EXPECT_EQ(In->Read(Back, sizeof(Back)), 2);
  EXPECT_TRUE(In->Eof());
  EXPECT_EQ(In->Read(Back, sizeof(Back)), 0);
  // Seek and SeekEnd return 0 for success, not the new position; Tell gives that.
  EXPECT_EQ(In->SeekEnd(), 0);
  EXPECT_EQ(In->Tell(), 5);
  EXPECT_EQ(In->Seek(-4), -1);
  In->Close();

  // Create empties an existing file.
  FileHandler *Again = Factory.Create(Path.c_str());
  ASSERT_NE(Again, nullptr);
  EXPECT_EQ(Again->SeekEnd(), 0);
  EXPECT_EQ(Again->Tell(), 0);
  Again->Close();
}

} // namespace
