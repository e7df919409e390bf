// COM interface plumbing for portable code: the real headers in the windows build; natively the
// IUnknown slots and the scalar types that interface signatures use.
#pragma once

#include "qmplatform.h"

#ifdef _WIN32

#include <shlwapi.h>
#include <strmif.h>
#include <uuids.h>

#else

typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint8_t BYTE;
typedef uintptr_t DWORD_PTR;

#define STDMETHODCALLTYPE

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(const IID &Iid, void **Object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
  ~IUnknown() = default;
};

// QueryInterface from a table (shlwapi's QISearch): each row an IID and the offset of its
// interface in the object; IUnknown answers with the first row's interface.
struct QITAB {
  const IID *piid;
  int dwOffset;
};
#define OFFSETOFCLASS(Base, Derived)                                                                                  \
  static_cast<int>(reinterpret_cast<intptr_t>(static_cast<Base *>(reinterpret_cast<Derived *>(8))) - 8)
#define QITABENTMULTI(Class, Interface, Via) {&IID_##Interface, OFFSETOFCLASS(Via, Class)}
#define QITABENT(Class, Interface) QITABENTMULTI(Class, Interface, Interface)
HRESULT QISearch(void *Object, const QITAB *Table, const IID &Iid, void **Interface);

// DirectShow types that appear only as pointers in the reader contract.
struct IMemAllocator;
struct IMediaSample;
struct ALLOCATOR_PROPERTIES;

#endif
