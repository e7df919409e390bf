/*
 * Checks who owns what in a media type record: the format block, which comes from the task
 * allocator, and the reference in pUnk. Copies and assignments must each get a block and a
 * reference of their own, while Clear merely forgets both. CountedUnknown makes the references
 * visible, so the tests can follow the count through copying, self-assignment and release. The
 * native build also makes allocations fail, to see that a record never ends up pointing at memory
 * it does not own.
 */
#include "mediatype.h"

#include "comptr.h"
#include "countedunknown.h"

#include "qmmemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using qmtest::CountedUnknown;

const GUID SomeMajor = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID SomeFormat = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// Writes rising bytes from First, so a lost or shifted byte shows up in a comparison. It returns
// void because ASSERT_NE leaves the function with a plain return.
void FillFormat(MediaTypeRecord &Record, ULONG Bytes, BYTE First) {
  BYTE *Block = Record.ResizeFormatBlock(Bytes);
  ASSERT_NE(Block, nullptr);
  for (ULONG i = 0; i < Bytes; i++) Block[i] = static_cast<BYTE>(First + i);
}

std::vector<BYTE> FormatBytes(const AM_MEDIA_TYPE &Record) {
  return std::vector<BYTE>(Record.pbFormat, Record.pbFormat + Record.cbFormat);
}

TEST(MediaTypeRecord, StartsWithFixedSizeSamplesOfOneByte) {
  MediaTypeRecord Record;
  EXPECT_EQ(Record.bFixedSizeSamples, 1);
  EXPECT_EQ(Record.lSampleSize, 1u);
  EXPECT_EQ(Record.bTemporalCompression, 0);
  EXPECT_EQ(Record.majortype, GUID());
  EXPECT_EQ(Record.subtype, GUID());
  EXPECT_EQ(Record.formattype, GUID());
  EXPECT_EQ(Record.pUnk, nullptr);
  EXPECT_EQ(Record.cbFormat, 0u);
  EXPECT_EQ(Record.pbFormat, nullptr);
}

TEST(MediaTypeRecord, ClearForgetsWithoutFreeing) {
  MediaTypeRecord Record;
  FillFormat(Record, 8, 1);
  // Clear overwrites the record's pointer, so this copy is what is left to free the block with.
  BYTE *Block = Record.pbFormat;
  Record.majortype = SomeMajor;
  Record.Clear();
  EXPECT_EQ(Record.cbFormat, 0u);
  EXPECT_EQ(Record.pbFormat, nullptr);
  EXPECT_EQ(Record.majortype, GUID());
  EXPECT_EQ(Record.lSampleSize, 1u);
  CoTaskMemFree(Block); // the caller frees first; here after, to show it was not freed
}

// Rows: the present size and a new size; expected block identity and kept bytes follow the rule
// "equal size: the present block; else a new block with min(old, new) leading bytes".
TEST(MediaTypeRecord, ResizeFormatBlockKeepsTheLeadingBytes) {
  struct Row {
    ULONG From, To;
    bool SameBlock;
  };
  // Shrinking from 16 to 4 gives a new block too, so pointers into the old one do not survive it;
  // a new size of 0 leaves no block and returns null.
  const Row Rows[] = {{0, 16, false}, {16, 16, true}, {16, 4, false}, {4, 40, false}, {88, 112, false}, {12, 0, false}};
  for (const Row &R : Rows) {
    SCOPED_TRACE("from " + std::to_string(R.From) + " to " + std::to_string(R.To));
    MediaTypeRecord Record;
    if (R.From) FillFormat(Record, R.From, 10);
    BYTE *Before = Record.pbFormat;
    BYTE *After = Record.ResizeFormatBlock(R.To);
    EXPECT_EQ(After, Record.pbFormat);
    EXPECT_EQ(Record.cbFormat, R.To);
    EXPECT_EQ(After == Before, R.SameBlock);
    if (R.To == 0) {
      EXPECT_EQ(After, nullptr);
    }
    // From 88 to 112 the first 88 bytes are compared; the 24 new ones have no promised content.
    ULONG Kept = R.From < R.To ? R.From : R.To;
    for (ULONG i = 0; i < Kept; i++) ASSERT_EQ(After[i], static_cast<BYTE>(10 + i)) << "byte " << i;
  }
}

TEST(MediaTypeRecord, CopiesOwnTheirBlocks) {
  qmtest::ComPtr<CountedUnknown> Unknown(new CountedUnknown());
  MediaTypeRecord Original;
  Original.majortype = SomeMajor;
  Original.formattype = SomeFormat;
  Original.lSampleSize = 4096;
  Original.bTemporalCompression = 1;
  FillFormat(Original, 88, 0x40);
  Original.pUnk = Unknown.Get();
  // pUnk is a plain pointer, yet the record gives back a reference when it is freed, so one must
  // be taken by hand here.
  Unknown->AddRef();
  {
    MediaTypeRecord Copy(Original);
    // One reference each for the test's pointer, Original and Copy.
    EXPECT_EQ(Unknown->RefCount(), 3);
    EXPECT_NE(Copy.pbFormat, Original.pbFormat);
    EXPECT_EQ(FormatBytes(Copy), FormatBytes(Original));
    EXPECT_EQ(Copy.majortype, SomeMajor);
    EXPECT_EQ(Copy.formattype, SomeFormat);
    EXPECT_EQ(Copy.lSampleSize, 4096u);
    EXPECT_EQ(Copy.bTemporalCompression, 1);

    MediaTypeRecord Assigned;
    FillFormat(Assigned, 20, 0); // replaced, not leaked
    Assigned = Original;
    EXPECT_EQ(Unknown->RefCount(), 4);
    EXPECT_EQ(FormatBytes(Assigned), FormatBytes(Original));
    Assigned = Copy;
    // Assigned gives back its old reference and takes one to the same object, so the count stays
    // at 4.
    EXPECT_EQ(Unknown->RefCount(), 4);
    // Freeing the old block before copying would destroy the source here, so self-assignment has
    // to leave block and reference alone.
    Assigned = Assigned;
    EXPECT_EQ(Assigned.Assign(Assigned), S_OK);
    EXPECT_EQ(FormatBytes(Assigned), FormatBytes(Original));
    EXPECT_EQ(Unknown->RefCount(), 4);
  }
  // Copy and Assigned gave back theirs at the end of the scope: 4 - 2 = 2.
  EXPECT_EQ(Unknown->RefCount(), 2);
  Original.FreeFormat();
  EXPECT_EQ(Unknown->RefCount(), 1);
  EXPECT_EQ(Original.pUnk, nullptr);
  EXPECT_EQ(Original.pbFormat, nullptr);
}

TEST(MediaTypeRecord, RecordsWithoutABlockCopyWithoutOne) {
  MediaTypeRecord Original;
  Original.subtype = SomeMajor;
  MediaTypeRecord Copy;
  // A missing block is no allocation failure: the result is S_OK with a null pointer.
  EXPECT_EQ(DuplicateMediaTypeRecord(&Copy, &Original), S_OK);
  EXPECT_EQ(Copy.pbFormat, nullptr);
  EXPECT_EQ(Copy.subtype, SomeMajor);
}

#ifndef _WIN32
// Allocation failures can be made only natively.
TEST(MediaTypeRecord, FailedAllocationsLeaveConsistentRecords) {
  qmtest::ComPtr<CountedUnknown> Unknown(new CountedUnknown());
  MediaTypeRecord Original;
  FillFormat(Original, 32, 0);
  Original.pUnk = Unknown.Get();
  Unknown->AddRef();

  MediaTypeRecord Target;
  // Arms one failure, which the copy of the format block uses up.
  qmplatform::FailNextTaskMemAllocs(1);
  EXPECT_EQ(Target.Assign(Original), E_OUTOFMEMORY);
  EXPECT_EQ(Target.cbFormat, 0u);
  EXPECT_EQ(Target.pbFormat, nullptr); // never the source's block
  EXPECT_EQ(Target.pUnk, nullptr);     // no reference taken, none to give back
  // The references of the test's pointer and of Original, as before the failed copy.
  EXPECT_EQ(Unknown->RefCount(), 2);

  // Growing fails with null, shrinking keeps the old block.
  BYTE *Block = Original.pbFormat;
  qmplatform::FailNextTaskMemAllocs(1);
  EXPECT_EQ(Original.ResizeFormatBlock(64), nullptr);
  EXPECT_EQ(Original.pbFormat, Block);
  EXPECT_EQ(Original.cbFormat, 32u);
  qmplatform::FailNextTaskMemAllocs(1);
  // The old block is large enough for 8 bytes, so it is returned instead of null. cbFormat stays
  // 32, the block's real size, so a caller must read it back and not assume the size it asked for.
  EXPECT_EQ(Original.ResizeFormatBlock(8), Block);
  EXPECT_EQ(Original.cbFormat, 32u);
  // Disarms the hook, so no failure can leak into a later test.
  qmplatform::FailNextTaskMemAllocs(0);
}
#endif

} // namespace
