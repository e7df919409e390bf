// OLE Automation for portable code: BSTR texts and the IDispatch slots. The windows build takes
// the real headers; natively BSTRs are allocated here with the same layout (a 32-bit byte count
// before the characters, a terminating 0 after them) and IDispatch is declared with its slots
// only, since there is no type library to drive it.
#pragma once

#include "qmcom.h"

#ifdef _WIN32

#include <oleauto.h>

#else

typedef char16_t OLECHAR;
typedef OLECHAR *BSTR;
typedef OLECHAR *LPOLESTR;
typedef const OLECHAR *LPCOLESTR;
typedef uint32_t UINT;
typedef uint32_t LCID;
typedef int32_t DISPID;
typedef uint16_t WORD;

// Null for a failed allocation; a null Text gives Count uninitialised characters.
BSTR SysAllocStringLen(const OLECHAR *Text, UINT Count);
BSTR SysAllocString(const OLECHAR *Text);
void SysFreeString(BSTR Text);
UINT SysStringLen(BSTR Text);

// Types that appear only as pointers in the IDispatch slots.
struct ITypeInfo;
struct DISPPARAMS;
struct VARIANT;
struct EXCEPINFO;

struct IDispatch : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *Count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT Index, LCID Locale, ITypeInfo **Info) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(const IID &Iid, LPOLESTR *Names, UINT Count, LCID Locale,
                                                  DISPID *Ids) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID Member, const IID &Iid, LCID Locale, WORD Flags,
                                           DISPPARAMS *Params, VARIANT *Result, EXCEPINFO *Exception,
                                           UINT *ArgumentError) = 0;

protected:
  ~IDispatch() = default;
};

#endif
