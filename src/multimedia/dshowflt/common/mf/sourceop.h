// The operations of the media source's queue: a code, a PROPVARIANT and a stream id; a start
// operation also holds its presentation descriptor.
#pragma once

#include "comobject.h"

#include <mfapi.h>
#include <mfidl.h>
#include <propidl.h>

class SourceOp : public ComObject<IUnknown> {
public:
  enum Operation { OP_START = 0, OP_PAUSE = 1, OP_STOP = 2, OP_REQUEST_SAMPLE = 3, OP_STREAM_ENDED = 4 };

  // A new operation with one reference, or null when it cannot be allocated.
  static SourceOp *Create(int Op, DWORD StreamId = 0);

  STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override;

  int Op() const { return Code; }
  DWORD StreamId() const { return Stream; }
  void SetStreamId(DWORD Id) { Stream = Id; }
  const PROPVARIANT &Data() const { return Value; }
  // A copy of Data (PropVariantCopy).
  HRESULT SetData(const PROPVARIANT &Data);

protected:
  explicit SourceOp(int Op, DWORD StreamId = 0);
  ~SourceOp() override;

private:
  int Code;
  PROPVARIANT Value;
  DWORD Stream;
};

class StartOp : public SourceOp {
public:
  // A start of Descriptor (one reference taken) at Position (copied); null when out of memory
  // or when the position cannot be copied.
  static StartOp *Create(IMFPresentationDescriptor *Descriptor, const PROPVARIANT *Position);
  // The descriptor with a reference for the caller; MF_E_INVALIDREQUEST when there is none.
  HRESULT GetPresentationDescriptor(IMFPresentationDescriptor **Descriptor) const;

private:
  explicit StartOp(IMFPresentationDescriptor *Descriptor);
  ~StartOp() override;

  IMFPresentationDescriptor *Descriptor;
};
