// The reader of a local file through a Win32 handle. Its lock keeps the pointer move and the read
// of one SyncRead together.
#pragma once

#include "comobject.h"
#include "critsec.h"
#include "streamreaderbase.h"

#include <windows.h>

class CFileReader final : public ComObject<StreamReaderBase> {
public:
  // A reader with one reference over Path opened for sequential reading, or null when out of
  // memory. A reader whose file could not be opened is returned all the same (IsOpen false,
  // OpenResult the failure): it refuses every read with E_HANDLE.
  static CFileReader *Open(const wchar_t *Path);
  bool IsOpen() const { return File != INVALID_HANDLE_VALUE; }
  HRESULT OpenResult() const { return OpenStatus; }

  // S_OK when every byte was read, S_FALSE for fewer (at the end of the file).
  HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG Position, LONG Length, BYTE *Buffer) override;
  HRESULT STDMETHODCALLTYPE Length(LONGLONG *Total, LONGLONG *Available) override;
  HRESULT STDMETHODCALLTYPE Flush() override { return E_NOINTERFACE; }
  // Origin 0 (begin) or 1 (current); any other is E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE Seek(DWORD Origin, LONGLONG Offset, DWORD Flags, ULONGLONG *Position) override;
  HRESULT STDMETHODCALLTYPE SetPointer(LONGLONG Offset, DWORD Origin, LONGLONG *Position) override;

private:
  CFileReader() : ComObject(1) {}
  ~CFileReader() override;
  HRESULT MovePointer(DWORD Origin, LONGLONG Offset, LONGLONG *Position);

  HANDLE File = INVALID_HANDLE_VALUE;
  CriticalSection Lock;
  HRESULT OpenStatus = E_HANDLE;
};
