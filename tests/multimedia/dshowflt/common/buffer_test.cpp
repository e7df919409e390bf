/*
 * Checks how the growable byte buffers grow, fail, print, swap and let go of their storage.
 * FailingBuffer hands its base a free and a realloc function of the test's own, and two globals
 * tie them to the tests: one makes growth fail, the other counts reallocations. The tests follow
 * size, capacity and block address together, since a caller may rely on a block staying put while
 * the data fits. CHeapBuffer and CBuffer are then used with their own allocation.
 */
#include "buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A buffer on the runtime heap whose growth can be made to fail, to reach the failure paths.
bool FailGrowth = false;
// Counts growth that got as far as realloc; a refused request returns before it.
int Reallocations = 0;
void TestFree(void *Block) { std::free(Block); }
void *TestRealloc(void *Block, size_t Bytes) {
  // Null with the old block untouched is what realloc itself does on failure, so the buffer must
  // still own that block.
  if (FailGrowth) return nullptr;
  Reallocations++;
  return std::realloc(Block, Bytes);
}

class FailingBuffer : public CBaseBuffer {
public:
  // The globals are shared, so every new buffer resets them; two alive at once would mix their
  // counts.
  FailingBuffer() : CBaseBuffer(TestFree, TestRealloc) {
    FailGrowth = false;
    Reallocations = 0;
  }
  ~FailingBuffer() override { FailGrowth = false; }
};

// Takes the length from Size, so the bytes need no terminating zero.
std::string Contents(const CBaseBuffer &Buffer) {
  return std::string(reinterpret_cast<const char *>(Buffer.Data()), static_cast<size_t>(Buffer.Size()));
}

// Growth is exact: every Append that passes the capacity reallocates to size + n, no slack.
TEST(Buffer, AppendGrowsToExactlyTheNeededCapacity) {
  struct Step {
    const char *Bytes;
    int32_t Count;
    HRESULT Result;
    int32_t Size, Capacity;
    int Reallocations;
  };
  // Expected values follow the growth rule: capacity becomes exactly the new size.
  const Step Steps[] = {
      {"0123456789", 10, S_OK, 10, 10, 1}, {"", 0, S_OK, 10, 10, 1},      {"ab", 2, S_OK, 12, 12, 2},
      {nullptr, 0, S_OK, 12, 12, 2},       {nullptr, 3, E_POINTER, 12, 12, 2}, {"x", -1, E_INVALIDARG, 12, 12, 2},
  };
  // One buffer goes through the rows in order, so each row's numbers are running totals: 10 bytes,
  // then 2 more, give size and capacity 12 after the second reallocation. The rejected rows leave
  // all three as they were.
  FailingBuffer Buffer;
  for (const Step &S : Steps) {
    SCOPED_TRACE(std::string("append ") + (S.Bytes ? S.Bytes : "(null)") + " n=" + std::to_string(S.Count));
    EXPECT_EQ(Buffer.Append(S.Bytes, S.Count), S.Result);
    EXPECT_EQ(Buffer.Size(), S.Size);
    EXPECT_EQ(Buffer.Capacity(), S.Capacity);
    EXPECT_EQ(Reallocations, S.Reallocations);
  }
  EXPECT_EQ(Contents(Buffer), "0123456789ab");
}

TEST(Buffer, ReserveKeepsALargerCapacityAndGrowsExactly) {
  FailingBuffer Buffer;
  ASSERT_EQ(Buffer.Append("0123456789", 10), S_OK);
  // Both 5 and 10 fit the present capacity of 10, so neither may reallocate or shrink.
  EXPECT_TRUE(Buffer.Reserve(5));
  EXPECT_TRUE(Buffer.Reserve(10));
  EXPECT_EQ(Buffer.Capacity(), 10);
  EXPECT_EQ(Reallocations, 1);
  EXPECT_TRUE(Buffer.Reserve(64));
  EXPECT_EQ(Buffer.Capacity(), 64);
  EXPECT_EQ(Buffer.Size(), 10);
  EXPECT_EQ(Contents(Buffer), "0123456789");
}

TEST(Buffer, FailedGrowthLeavesTheBufferUnchanged) {
  FailingBuffer Buffer;
  ASSERT_EQ(Buffer.Append("abc", 3), S_OK);
  BYTE *Block = Buffer.Data();
  FailGrowth = true;
  // Needs 3 + 4 = 7 bytes with a capacity of 3, so it must ask for growth.
  EXPECT_EQ(Buffer.Append("defg", 4), E_OUTOFMEMORY);
  EXPECT_FALSE(Buffer.Reserve(100));
  // The text needs 17 characters and the zero. A print starts at the front, so it must not drop
  // "abc" before the growth has succeeded.
  EXPECT_EQ(BufferPrintf(&Buffer, "%s", "longer than three"), E_OUTOFMEMORY);
  EXPECT_EQ(Buffer.Data(), Block);
  EXPECT_EQ(Buffer.Size(), 3);
  EXPECT_EQ(Buffer.Capacity(), 3);
  EXPECT_EQ(Contents(Buffer), "abc");
  // Within the capacity nothing needs to grow.
  EXPECT_EQ(BufferPrintf(&Buffer, "%d", 42), S_OK);
  // "42" and its zero fill the three bytes exactly, so the print succeeds though growth still
  // fails.
  EXPECT_STREQ(reinterpret_cast<const char *>(Buffer.Data()), "42");
}

TEST(Buffer, SizeCannotPassTheSignedRange) {
  FailingBuffer Buffer;
  ASSERT_EQ(Buffer.Append("a", 1), S_OK);
  // 1 + 2147483647 does not fit a signed 32-bit size. It has to be refused before any copying, as
  // the source holds just two bytes; the count staying at 1 shows realloc was not reached.
  EXPECT_EQ(Buffer.Append("a", INT32_MAX), E_OUTOFMEMORY);
  EXPECT_EQ(Buffer.Size(), 1);
  EXPECT_EQ(Reallocations, 1);
}

TEST(Buffer, EmptyKeepsTheBlockAndFreeDropsIt) {
  CHeapBuffer Buffer;
  ASSERT_EQ(Buffer.Append("abcdef", 6), S_OK);
  BYTE *Block = Buffer.Data();
  Buffer.Empty();
  EXPECT_EQ(Buffer.Size(), 0);
  EXPECT_EQ(Buffer.Capacity(), 6);
  ASSERT_EQ(Buffer.Append("xyz", 3), S_OK);
  // Three bytes fit the six kept by Empty, so the same block is used again.
  EXPECT_EQ(Buffer.Data(), Block);
  Buffer.Free();
  EXPECT_EQ(Buffer.Data(), nullptr);
  EXPECT_EQ(Buffer.Size(), 0);
  EXPECT_EQ(Buffer.Capacity(), 0);
  ASSERT_EQ(Buffer.Append("again", 5), S_OK);
  EXPECT_EQ(Contents(Buffer), "again");
}

TEST(Buffer, PrintfCountsTheTerminatingZero) {
  CBuffer Buffer;
  ASSERT_EQ(BufferPrintf(&Buffer, "%s", "abc"), S_OK);
  EXPECT_EQ(Buffer.Size(), 4);
  EXPECT_STREQ(reinterpret_cast<const char *>(Buffer.Data()), "abc");
  EXPECT_EQ(Buffer.Capacity(), 4);
  // A later print starts again at the front.
  ASSERT_EQ(BufferPrintf(&Buffer, "%d-%d", 1, 22), S_OK);
  EXPECT_EQ(Buffer.Size(), 5);
  EXPECT_STREQ(reinterpret_cast<const char *>(Buffer.Data()), "1-22");
  ASSERT_EQ(BufferPrintf(&Buffer, "%s", ""), S_OK);
  // An empty text still stores its zero, so the size is 1, not 0.
  EXPECT_EQ(Buffer.Size(), 1);
  std::string Long(5000, 'q');
  ASSERT_EQ(BufferPrintf(&Buffer, "%s", Long.c_str()), S_OK);
  EXPECT_EQ(Buffer.Size(), 5001);
  EXPECT_EQ(Buffer.Capacity(), 5001);
  EXPECT_EQ(BufferPrintf(nullptr, "%s", "x"), E_POINTER);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
  EXPECT_EQ(BufferPrintf(&Buffer, nullptr), E_POINTER);
#pragma GCC diagnostic pop
}

TEST(Buffer, HeapBuffersSwapTheirStorage) {
  CHeapBuffer *A = new CHeapBuffer;
  ASSERT_NE(A, nullptr);
  CHeapBuffer B;
  ASSERT_EQ(A->Append("first", 5), S_OK);
  ASSERT_EQ(B.Append("second!", 7), S_OK);
  BYTE *BlockA = A->Data();
  EXPECT_EQ(A->Swap(&B), S_OK);
  EXPECT_EQ(Contents(*A), "second!");
  EXPECT_EQ(A->Capacity(), 7);
  EXPECT_EQ(Contents(B), "first");
  // The blocks change owners instead of being copied, so a pointer taken from A is now B's.
  EXPECT_EQ(B.Data(), BlockA);
  EXPECT_EQ(A->Swap(nullptr), E_POINTER);
  EXPECT_EQ(Contents(*A), "second!");
  // B has to keep its block after A is gone, as the next swap reads it.
  delete A;
  CHeapBuffer Empty;
  EXPECT_EQ(B.Swap(&Empty), S_OK);
  EXPECT_EQ(B.Data(), nullptr);
  EXPECT_EQ(B.Capacity(), 0);
  EXPECT_EQ(Contents(Empty), "first");
}

class CountedAttachment : public CBufferAttachment {
public:
  explicit CountedAttachment(int *Deleted) : Deleted(Deleted) {}
  ~CountedAttachment() override { ++*Deleted; }

private:
  int *Deleted;
};

TEST(Buffer, RuntimeBufferDeletesItsAttachedObject) {
  int Deleted = 0;
  {
    CBuffer Buffer;
    Buffer.Attach(new CountedAttachment(&Deleted));
    Buffer.Attach(new CountedAttachment(&Deleted));
    // Attaching the second object deleted the first.
    EXPECT_EQ(Deleted, 1);
    ASSERT_EQ(Buffer.Append("abc", 3), S_OK);
    Buffer.Free();
    EXPECT_EQ(Deleted, 2);
    // Free drops the attachment along with the block and clears the pointer, so the destructor
    // cannot delete it twice.
    EXPECT_EQ(Buffer.Attached(), nullptr);
    Buffer.Attach(new CountedAttachment(&Deleted));
  }
  EXPECT_EQ(Deleted, 3);
}

} // namespace
