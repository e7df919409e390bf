/*
 * Reads a local file at absolute offsets through one Win32 handle. SyncRead, Seek and SetPointer
 * share that handle's single file pointer, so each moves it under the lock, and a read leaves it
 * just past the bytes it got. Open records the outcome of opening once, and the other calls test
 * the handle before using it.
 */
#include "filereader.h"

#include "hresult.h"

CFileReader *CFileReader::Open(const wchar_t *Path) {
  CFileReader *Reader = new CFileReader;
  if (!Reader) return nullptr;
  // A null path leaves the handle invalid and OpenStatus at E_HANDLE.
  if (Path) {
    Reader->File = CreateFileW(Path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr);
    Reader->OpenStatus = Reader->IsOpen() ? S_OK : HResultFromFailedCall();
  }
  return Reader;
}

CFileReader::~CFileReader() {
  if (IsOpen()) CloseHandle(File);
}

HRESULT STDMETHODCALLTYPE CFileReader::SyncRead(LONGLONG Position, LONG Length, BYTE *Buffer) {
  // Without a file nothing can be read: never report a filled buffer.
  if (!IsOpen()) return E_HANDLE;
  // Refused before the cast to DWORD below, which would turn -1 into 4294967295 bytes.
  if (Length < 0) return E_INVALIDARG;
  if (!Buffer && Length > 0) return E_POINTER;
  ScopedLock Guard(&Lock);
  LARGE_INTEGER To;
  To.QuadPart = Position;
  if (!SetFilePointerEx(File, To, nullptr, FILE_BEGIN)) return HResultFromFailedCall();
  DWORD Read = 0;
  if (!ReadFile(File, Buffer, static_cast<DWORD>(Length), &Read, nullptr)) return HResultFromFailedCall();
  // A request for 4096 bytes with 1000 left fills 1000 and gives S_FALSE; the count itself is not
  // passed back.
  return Read == static_cast<DWORD>(Length) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CFileReader::Length(LONGLONG *Total, LONGLONG *Available) {
  if (!IsOpen()) return E_HANDLE;
  ScopedLock Guard(&Lock);
  LARGE_INTEGER Size;
  if (!GetFileSizeEx(File, &Size)) return HResultFromFailedCall();
  if (Total) *Total = Size.QuadPart;
  if (Available) *Available = Size.QuadPart;
  return S_OK;
}

HRESULT CFileReader::MovePointer(DWORD Origin, LONGLONG Offset, LONGLONG *Position) {
  if (!IsOpen()) return E_HANDLE;
  if (Origin != FILE_BEGIN && Origin != FILE_CURRENT) return E_INVALIDARG;
  ScopedLock Guard(&Lock);
  LARGE_INTEGER Move, Now;
  Move.QuadPart = Offset;
  if (!SetFilePointerEx(File, Move, Position ? &Now : nullptr, Origin)) return HResultFromFailedCall();
  if (Position) *Position = Now.QuadPart;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CFileReader::Seek(DWORD Origin, LONGLONG Offset, DWORD, ULONGLONG *Position) {
  LONGLONG Now = 0;
  // On failure the caller's Position stays unwritten.
  HRESULT Result = MovePointer(Origin, Offset, Position ? &Now : nullptr);
  if (SUCCEEDED(Result) && Position) *Position = static_cast<ULONGLONG>(Now);
  return Result;
}

HRESULT STDMETHODCALLTYPE CFileReader::SetPointer(LONGLONG Offset, DWORD Origin, LONGLONG *Position) {
  return MovePointer(Origin, Offset, Position);
}
