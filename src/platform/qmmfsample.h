// Media Foundation samples and memory buffers for portable code: mfplat in the windows build;
// natively a small implementation of the calls sample production makes, which the tests also use
// as a probe (what was stamped, how long the buffer is).
#pragma once

#include "qmcom.h"

#ifdef _WIN32

#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>

#else

typedef uint32_t UINT32;
typedef const GUID &REFGUID;

struct IMFMediaBuffer : public IUnknown {
  // Gives the data, the size allocated and the bytes in use; either length may be null.
  virtual HRESULT STDMETHODCALLTYPE Lock(BYTE **Buffer, DWORD *MaxLength, DWORD *CurrentLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD *Length) = 0;
  // E_INVALIDARG beyond the size allocated.
  virtual HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD Length) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD *Length) = 0;

protected:
  ~IMFMediaBuffer() = default;
};

// The attribute calls portable code uses (32-bit values only).
struct IMFAttributes : public IUnknown {
  // MF_E_ATTRIBUTENOTFOUND when the key was never set.
  virtual HRESULT STDMETHODCALLTYPE GetUINT32(REFGUID Key, UINT32 *Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetUINT32(REFGUID Key, UINT32 Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCount(UINT32 *Count) = 0;

protected:
  ~IMFAttributes() = default;
};

struct IMFSample : public IMFAttributes {
  // MF_E_NO_SAMPLE_TIMESTAMP / MF_E_NO_SAMPLE_DURATION until set.
  virtual HRESULT STDMETHODCALLTYPE GetSampleTime(LONGLONG *Time) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSampleTime(LONGLONG Time) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSampleDuration(LONGLONG *Duration) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSampleDuration(LONGLONG Duration) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBufferCount(DWORD *Count) = 0;
  // E_INVALIDARG for an index not below the count.
  virtual HRESULT STDMETHODCALLTYPE GetBufferByIndex(DWORD Index, IMFMediaBuffer **Buffer) = 0;
  // One buffer: that buffer. Several: one new buffer with their bytes in order, which then
  // replaces them in the sample. None: E_UNEXPECTED.
  virtual HRESULT STDMETHODCALLTYPE ConvertToContiguousBuffer(IMFMediaBuffer **Buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddBuffer(IMFMediaBuffer *Buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveAllBuffers() = 0;
  // The sum of the buffers' current lengths.
  virtual HRESULT STDMETHODCALLTYPE GetTotalLength(DWORD *Length) = 0;

protected:
  ~IMFSample() = default;
};

// A sample with no buffers, no time and no attributes, one reference held by the caller.
HRESULT MFCreateSample(IMFSample **Sample);
// A buffer of MaxLength bytes with current length 0; E_OUTOFMEMORY when it cannot be allocated.
HRESULT MFCreateMemoryBuffer(DWORD MaxLength, IMFMediaBuffer **Buffer);

namespace qmplatform {
// Test hook: the next Count calls of MFCreateMemoryBuffer fail with E_OUTOFMEMORY, as a real
// allocation failure would (there is no portable way to make the platform's fail).
void FailNextMemoryBuffers(unsigned Count);
} // namespace qmplatform

#endif
