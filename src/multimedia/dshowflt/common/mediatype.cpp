#include "mediatype.h"

#include "ownedcomptr.h"
#include "qmmemory.h"

#include <cstring>

HRESULT DuplicateMediaTypeRecord(AM_MEDIA_TYPE *Target, const AM_MEDIA_TYPE *Source) {
  *Target = *Source;
  if (Source->cbFormat != 0) {
    Target->pbFormat = static_cast<BYTE *>(CoTaskMemAlloc(Source->cbFormat));
    if (!Target->pbFormat) {
      // Without its own block the target must not point at the source's one, nor release a
      // pUnk it took no reference to.
      Target->cbFormat = 0;
      Target->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(Target->pbFormat, Source->pbFormat, Source->cbFormat);
  }
  if (Target->pUnk) Target->pUnk->AddRef();
  return S_OK;
}

MediaTypeRecord::MediaTypeRecord(const MediaTypeRecord &Other) : AM_MEDIA_TYPE() {
  Clear();
  DuplicateMediaTypeRecord(this, &Other);
}

MediaTypeRecord &MediaTypeRecord::operator=(const MediaTypeRecord &Other) {
  Assign(Other);
  return *this;
}

void MediaTypeRecord::Clear() {
  std::memset(static_cast<AM_MEDIA_TYPE *>(this), 0, sizeof(AM_MEDIA_TYPE));
  bFixedSizeSamples = 1;
  lSampleSize = 1;
}

void MediaTypeRecord::FreeFormat() {
  if (cbFormat != 0) {
    CoTaskMemFree(pbFormat);
    cbFormat = 0;
    pbFormat = nullptr;
  }
  MFHelpers::ReleaseAndClear(&pUnk);
}

HRESULT MediaTypeRecord::Assign(const AM_MEDIA_TYPE &Other) {
  if (&Other == this) return S_OK;
  FreeFormat();
  return DuplicateMediaTypeRecord(this, &Other);
}

BYTE *MediaTypeRecord::ResizeFormatBlock(ULONG Bytes) {
  if (Bytes == cbFormat) return pbFormat;
  if (Bytes == 0) {
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
    return nullptr;
  }
  BYTE *Block = static_cast<BYTE *>(CoTaskMemAlloc(Bytes));
  if (!Block) return Bytes > cbFormat ? nullptr : pbFormat;
  if (pbFormat) std::memcpy(Block, pbFormat, Bytes < cbFormat ? Bytes : cbFormat);
  CoTaskMemFree(pbFormat);
  pbFormat = Block;
  cbFormat = Bytes;
  return Block;
}
