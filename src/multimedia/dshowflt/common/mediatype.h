// A DirectShow media-type record that owns its format block (COM task memory) and its pUnk
// reference.
#pragma once

#include "qmmedia.h"

// Copies every field of Source into Target, giving Target its own copy of the format block and a
// reference of its own to pUnk. Target's old block is not freed. When the copy cannot be
// allocated the result is E_OUTOFMEMORY and Target holds neither a block nor pUnk.
HRESULT DuplicateMediaTypeRecord(AM_MEDIA_TYPE *Target, const AM_MEDIA_TYPE *Source);

class MediaTypeRecord : public AM_MEDIA_TYPE {
public:
  // Every field 0, then fixed-size samples and a sample size of 1.
  MediaTypeRecord() { Clear(); }
  // A copy owns its own block; when it cannot be allocated the copy has none.
  MediaTypeRecord(const MediaTypeRecord &Other);
  MediaTypeRecord &operator=(const MediaTypeRecord &Other);
  ~MediaTypeRecord() { FreeFormat(); }

  // Back to the construct values without freeing anything: the caller frees first.
  void Clear();
  // Frees this record's block and pUnk, then copies Other (DuplicateMediaTypeRecord).
  HRESULT Assign(const AM_MEDIA_TYPE &Other);
  // The block after changing it to Bytes bytes, keeping the leading bytes. Bytes equal to the
  // present size: the present block. On failure: null when growing, else the old block unchanged.
  // Zero bytes frees the block (null result).
  BYTE *ResizeFormatBlock(ULONG Bytes);
  // Frees the format block and releases pUnk.
  void FreeFormat();
};
